// The river workshop's board: the handles and markers it draws on its own canvas over the
// river the shell's renderer shows (the control points, the boat, every design rule broken
// where it breaks, kept clear of the bars, the panels and each other) and the editing of the
// river by pointer, touch and keys: a point dragged, added or removed, the boat moved, and
// every edit undone and redone. Adds these to the workshop (workshop.js); never touches the
// game or the stores.
import { H, W, clamp, dai } from '../rules/path.js';
import { RIVER_LIMIT } from '../rules/rivers.js';
import { t } from '../texts/i18n.js';
import { $, Workshop } from './workshop.js';

// How near a pointer takes a handle, how long a press removes one, and the gap of a double tap.
var HIT = 26, HOLD = 600, TWICE = 350;
// Edits that undo and redo keep: a drag, a run of held arrow presses, one option change each.
var STEPS = 50;
// One colour per course, for its handles.
var INK = ['#ffb938', '#7fd6ff', '#ff8fb1'];

// ---------------------------------------------------------------- undo and redo
// A new river and a level's copy are steps like any edit; opening a river from the store or
// a code starts afresh, since the store entry it was saved to goes with it. A river brought
// back from before a new one is saved as a new entry, never over another.

Workshop.prototype.snap = function () { return JSON.stringify(this.river); };

// Runs an edit, and keeps the river as it was if the edit changed it.
Workshop.prototype.edit = function (change) {
  var before = this.snap();
  change.call(this);
  this.kept(before);
};

Workshop.prototype.kept = function (before) {
  if (this.snap() === before) return;
  this.past.push(before);
  if (this.past.length > STEPS) this.past.shift();
  this.future.length = 0;
  this.undoButtons();
};

Workshop.prototype.undo = function () { return this.travel(this.past, this.future); };
Workshop.prototype.redo = function () { return this.travel(this.future, this.past); };

Workshop.prototype.travel = function (from, to) {
  if (!from.length) return false;
  this.endDrag();
  to.push(this.snap());
  this.river = JSON.parse(from.pop());
  this.course = Math.min(this.course, this.river.courses.length - 1);
  this.pick = null;
  this.movingBoat = false;
  $('[data-ws="boat"]').classList.remove('on');
  this.fillLists();
  this.rebuild();
  return true;
};

Workshop.prototype.undoButtons = function () {
  var undo = $('[data-ws="undo"]'), redo = $('[data-ws="redo"]');
  undo.disabled = !this.past.length;
  redo.disabled = !this.future.length;
  undo.title = t('Hoàn tác') + ' (Ctrl+Z)';
  redo.title = t('Làm lại') + ' (Ctrl+Y)';
};

// A drag under way ends where it is, kept as one step.
Workshop.prototype.endDrag = function () {
  var d = this.drag;
  if (!d) return;
  clearTimeout(d.hold);
  this.drag = null;
  cancelAnimationFrame(this.frame);
  this.frame = 0;
  this.kept(d.before);
};

// ---------------------------------------------------------------- handles and markers

Workshop.prototype.size = function () {
  var b = this.cv.getBoundingClientRect(), dpr = globalThis.devicePixelRatio || 1;
  var w = Math.round(b.width * dpr), h = Math.round(b.height * dpr);
  if (this.cv.width !== w || this.cv.height !== h) { this.cv.width = w; this.cv.height = h; }
  return b;
};

// Board units to the overlay's pixels, through the renderer's margins.
Workshop.prototype.draw = function () {
  var b = this.size(), g = this.g, v = this.host.view, mx = v.mx || 0, my = v.my || 0;
  var k = this.cv.width / (W + 2 * mx);
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, this.cv.width, this.cv.height);
  if (!b.width) return;
  g.setTransform(k, 0, 0, k, mx * k, my * k);
  var r = this.river, self = this;
  // While a drag moves, the courses as they now run, until the board is drawn again.
  if (this.pending) {
    g.lineWidth = 30;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    g.strokeStyle = 'rgba(120, 200, 255, .45)';
    this.paths.forEach(function (p) {
      g.beginPath();
      g.moveTo(p.xs[0], p.ys[0]);
      for (var j = 3; j < p.n; j += 3) g.lineTo(p.xs[j], p.ys[j]);
      g.lineTo(p.end.x, p.end.y);
      g.stroke();
    });
  }
  r.courses.forEach(function (pts, c) {
    var mine = c === self.course;
    g.setLineDash([6, 8]);
    g.lineWidth = mine ? 2 : 1;
    g.strokeStyle = mine ? 'rgba(255,255,255,.55)' : 'rgba(255,255,255,.25)';
    g.beginPath();
    pts.forEach(function (p, i) { if (i) g.lineTo(p[0], p[1]); else g.moveTo(p[0], p[1]); });
    g.stroke();
    g.setLineDash([]);
    pts.forEach(function (p, i) {
      var chosen = self.pick && self.pick.c === c && self.pick.i === i;
      g.beginPath();
      g.arc(p[0], p[1], chosen ? 13 : mine ? 10 : 7, 0, 2 * Math.PI);
      g.fillStyle = INK[c];
      g.globalAlpha = mine ? 1 : 0.6;
      g.fill();
      g.globalAlpha = 1;
      g.lineWidth = chosen ? 4 : 2;
      g.strokeStyle = chosen ? '#fff' : 'rgba(20,10,10,.8)';
      g.stroke();
      if (i === 0 && mine) {
        g.fillStyle = '#1a0b0b';
        g.font = '700 ' + 12 * (v.big || 1) + 'px sans-serif';
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillText(String(c + 1), p[0], p[1] + 0.5);
      }
    });
  });
  var boatPicked = this.movingBoat || (this.pick && this.pick.boat);
  g.beginPath();
  g.arc(r.boat[0], r.boat[1], 52, 0, 2 * Math.PI);
  g.setLineDash(boatPicked ? [] : [10, 8]);
  g.lineWidth = boatPicked ? 5 : 3;
  g.strokeStyle = boatPicked ? '#ffb938' : 'rgba(255, 230, 170, .7)';
  g.stroke();
  g.setLineDash([]);
  this.dock();
  this.marks(g);
};

// An open panel starts below the toolbar, which wraps to more rows with large text or on a
// phone, and ends above the screen's foot.
Workshop.prototype.dock = function () {
  var open = this.el.querySelector('.wsPanel:not([hidden])');
  if (!open) return;
  var top = this.el.querySelector('.wsBar').getBoundingClientRect().bottom - this.el.getBoundingClientRect().top;
  open.style.top = 'calc(' + top + 'px + .4em)';
  open.style.maxHeight = 'calc(100% - ' + top + 'px - .8em)';
};

// An element's box on the board, [x0, y0, x1, y1] in board units.
Workshop.prototype.boxOf = function (el) {
  var c = this.cv.getBoundingClientRect(), b = el.getBoundingClientRect(), v = this.host.view, mx = v.mx || 0, my = v.my || 0;
  if (!c.width) return [0, 0, 0, 0];
  var kx = (W + 2 * mx) / c.width, ky = (H + 2 * my) / c.height;
  return [(b.left - c.left) * kx - mx, (b.top - c.top) * ky - my, (b.right - c.left) * kx - mx, (b.bottom - c.top) * ky - my];
};

function meets(a, b) { return a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1]; }
// A ring's box: its radius and half its stroke.
function ringBox(p) { return [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28]; }
function coversRing(box, rings) { return rings.some(function (p) { return meets(box, ringBox(p)); }); }

// The footer goes where no ring lies under it: the left corner, the right one, then either
// without the hint; failing all, the rings under it rise above it. Its box, as placed.
Workshop.prototype.placeFoot = function (rings) {
  var foot = this.el.querySelector('.wsFoot'), self = this, box = null;
  var ways = [[false, false], [true, false], [false, true], [true, true]];
  var clear = ways.some(function (w) {
    foot.classList.toggle('right', w[0]);
    foot.classList.toggle('bare', w[1]);
    box = self.boxOf(foot);
    return !coversRing(box, rings);
  });
  if (!clear) {
    foot.classList.remove('right');
    foot.classList.add('bare');
    box = this.boxOf(foot);
    rings.forEach(function (p) { if (meets(box, ringBox(p))) p[1] = box[1] - 30; });
  }
  return box;
};

// An open panel stands on the right, or on the left when a ring lies under it there and
// not here. Its box, or null with none open.
Workshop.prototype.placePanel = function (rings) {
  var open = this.el.querySelector('.wsPanel:not([hidden])'), self = this;
  if (!open) return null;
  function covers() { return coversRing(self.boxOf(open), rings); }
  open.classList.remove('left');
  if (covers()) {
    open.classList.add('left');
    if (covers()) open.classList.remove('left');
  }
  return this.boxOf(open);
};

// A ring at each broken rule's place and its words beside it, all kept on the board and
// clear of the toolbar, the footer and an open panel: a rule about the top band puts its
// ring below the toolbar, the footer and the panel move out from over a ring, and each label
// takes the first place beside, above or below its ring that covers no ring, no other label,
// no bar and no panel.
Workshop.prototype.marks = function (g) {
  var big = this.host.view.big || 1, h = 30 * big, gap = 4;
  g.font = '600 ' + 19 * big + 'px ui-rounded, system-ui, sans-serif';
  g.textBaseline = 'middle';
  var foot = this.el.querySelector('.wsFoot');
  // What was placed, in board units, for whoever checks that nothing covers a ring.
  this.placed = { rings: [], labels: [] };
  if (!this.broken.length) {
    foot.classList.remove('right', 'bare');
    var open = this.el.querySelector('.wsPanel.left');
    if (open) open.classList.remove('left');
    return;
  }
  var low = this.boxOf(this.el.querySelector('.wsBar'))[3] + 8;
  // A ring is drawn whole: one at an edge (a river leaving the board) sits just inside it.
  var rings = this.broken.map(function (m) { return [clamp(m.at[0], 28, W - 28), clamp(Math.max(m.at[1], low + 27), 28, H - 28)]; });
  var fb = this.placeFoot(rings), pb = this.placePanel(rings), self = this;
  this.placed.rings = rings;
  rings.forEach(function (p) {
    var x = p[0], y = p[1];
    g.beginPath();
    g.arc(x, y, 24, 0, 2 * Math.PI);
    g.lineWidth = 5;
    g.strokeStyle = '#ff3b3b';
    g.stroke();
    g.beginPath();
    g.moveTo(x - 9, y - 9); g.lineTo(x + 9, y + 9); g.moveTo(x + 9, y - 9); g.lineTo(x - 9, y + 9);
    g.lineWidth = 4;
    g.stroke();
  });
  var taken = rings.map(ringBox);
  taken.push([-Infinity, -Infinity, Infinity, low - 8], [fb[0] - gap, fb[1] - gap, fb[2] + gap, fb[3] + gap]);
  if (pb) taken.push(pb);
  this.broken.forEach(function (m, i) {
    var x = rings[i][0], y = rings[i][1], text = t(m.text), w = g.measureText(text).width + 20 * big;
    var up = y - 28 - gap - h / 2, down = y + 28 + gap + h / 2;
    var spots = [[x + 32, y], [x - 32 - w, y], [x - w / 2, up], [x - w / 2, down], [x + 28 - w, up], [x - 28, up], [x + 28 - w, down], [x - 28, down]];
    for (var k = 1; k <= 10; k++) spots.push([x + 32, y + k * (h + gap)], [x + 32, y - k * (h + gap)], [x - 32 - w, y + k * (h + gap)], [x - 32 - w, y - k * (h + gap)]);
    var at = null;
    for (var j = 0; j < spots.length && !at; j++) {
      var b = [spots[j][0], spots[j][1] - h / 2, spots[j][0] + w, spots[j][1] + h / 2];
      if (b[0] >= 0 && b[2] <= W && b[1] >= low && b[3] <= H && !taken.some(function (o) { return meets(o, b); })) at = b;
    }
    // With no room anywhere the label sits beside its ring, on the board.
    if (!at) {
      var tx = clamp(x + 32 + w > W ? x - 32 - w : x + 32, 0, W - w), ty = clamp(y, low + h / 2, H - h / 2);
      at = [tx, ty - h / 2, tx + w, ty + h / 2];
    }
    taken.push(at);
    self.placed.labels.push(at);
    g.fillStyle = 'rgba(70, 0, 0, .86)';
    g.beginPath();
    if (g.roundRect) g.roundRect(at[0], at[1], w, h, 8 * big); else g.rect(at[0], at[1], w, h);
    g.fill();
    g.fillStyle = '#fff';
    g.textAlign = 'left';
    g.fillText(text, at[0] + 10 * big, (at[1] + at[3]) / 2 + 1);
  });
};

Workshop.prototype.status = function () {
  var n = this.broken.length, line = $('#wsStatus');
  line.textContent = n ? t('Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được', n) : t('Sông giữ đủ mọi luật');
  line.classList.toggle('bad', n > 0);
  if (!$('[data-panel="share"]').hidden) this.share();
  // The kept best game of this very river, to watch from here.
  var best = $('#wsBest');
  best.hidden = !this.host.best(this.level.code);
  best.title = t('Xem ván hay nhất');
  best.setAttribute('aria-label', best.title);
};

// ---------------------------------------------------------------- editing

Workshop.prototype.hit = function (p, finger) {
  var best = null, d = finger ? 1.6 * HIT : HIT, r = this.river;
  // The chosen course first, so that its points win over others' lying under them.
  var order = [this.course].concat([0, 1, 2].filter(function (c) { return c !== this.course && c < r.courses.length; }, this));
  order.forEach(function (c) {
    r.courses[c].forEach(function (q, i) {
      var e = dai(q[0] - p.x, q[1] - p.y);
      if (e < d) { d = e; best = { c: c, i: i }; }
    });
  });
  if (!best && dai(r.boat[0] - p.x, r.boat[1] - p.y) < 52) return { boat: true };
  return best;
};

function clampTo(v, range) { return clamp(Math.round(v), range[0], range[1]); }

Workshop.prototype.moveTo = function (pick, x, y) {
  var L = RIVER_LIMIT, r = this.river;
  if (pick.boat) { r.boat = [clampTo(x, L.boatX), clampTo(y, L.boatY)]; return; }
  var pts = r.courses[pick.c], q = [clampTo(x, L.x), clampTo(y, L.y)];
  var before = pts[pick.i - 1], after = pts[pick.i + 1];
  // A point never lands on its neighbour: the course would have no direction there.
  if ((before && before[0] === q[0] && before[1] === q[1]) || (after && after[0] === q[0] && after[1] === q[1])) return;
  pts[pick.i] = q;
};

// A new point on the chosen course where `p` lies nearest a stretch between two points,
// or beyond the last one when it lies nearest the end.
Workshop.prototype.add = function (p) {
  var pts = this.river.courses[this.course];
  if (pts.length >= RIVER_LIMIT.points[1]) return;
  var best = pts.length, d = dai(pts[pts.length - 1][0] - p.x, pts[pts.length - 1][1] - p.y);
  for (var i = 0; i + 1 < pts.length; i++) {
    var a = pts[i], b = pts[i + 1], dx = b[0] - a[0], dy = b[1] - a[1], l = dx * dx + dy * dy || 1;
    var t = clamp(((p.x - a[0]) * dx + (p.y - a[1]) * dy) / l, 0, 1);
    var e = dai(a[0] + t * dx - p.x, a[1] + t * dy - p.y);
    if (e < d) { d = e; best = i + 1; }
  }
  var q = [clampTo(p.x, RIVER_LIMIT.x), clampTo(p.y, RIVER_LIMIT.y)];
  var prev = pts[best - 1], next = pts[best];
  if ((prev && prev[0] === q[0] && prev[1] === q[1]) || (next && next[0] === q[0] && next[1] === q[1])) return;
  pts.splice(best, 0, q);
  this.pick = { c: this.course, i: best };
  this.rebuild();
};

Workshop.prototype.remove = function (pick) {
  if (!pick || pick.boat) return;
  var pts = this.river.courses[pick.c];
  if (pts.length <= RIVER_LIMIT.points[0]) return;
  var a = pts[pick.i - 1], b = pts[pick.i + 1];
  if (a && b && a[0] === b[0] && a[1] === b[1]) return;
  pts.splice(pick.i, 1);
  this.pick = null;
  this.rebuild();
};

Workshop.prototype.board = function (e) {
  var b = this.cv.getBoundingClientRect(), v = this.host.view, mx = v.mx || 0, my = v.my || 0;
  return {
    x: ((e.clientX - b.left) / b.width) * (W + 2 * mx) - mx,
    y: ((e.clientY - b.top) / b.height) * (H + 2 * my) - my,
  };
};

Workshop.prototype.down = function (e) {
  var p = this.board(e), self = this;
  if (e.button === 2) { this.edit(function () { this.remove(this.hit(p)); }); return; }
  if (this.movingBoat) {
    this.movingBoat = false;
    this.edit(function () { this.moveTo({ boat: true }, p.x, p.y); });
    $('[data-ws="boat"]').classList.remove('on');
    this.rebuild();
    return;
  }
  var now = performance.now(), twice = this.lastTap && now - this.lastTap.t < TWICE && dai(p.x - this.lastTap.x, p.y - this.lastTap.y) < 30;
  this.lastTap = { t: now, x: p.x, y: p.y };
  var h = this.hit(p, e.pointerType === 'touch');
  if (!h) {
    if (twice) { this.lastTap = null; this.edit(function () { this.add(p); }); }
    return;
  }
  if (h.c !== undefined) this.course = h.c;
  this.pick = h;
  // A pointer the browser no longer tracks cannot be captured; the drag still follows it.
  try { this.cv.setPointerCapture(e.pointerId); } catch (err) { /* not captured */ }
  this.drag = { id: e.pointerId, x: p.x, y: p.y, moved: false, before: this.snap() };
  this.drag.hold = setTimeout(function () {
    if (self.drag && !self.drag.moved) { self.drag = null; self.edit(function () { this.remove(h); }); }
  }, HOLD);
  this.courseButtons();
  this.draw();
};

Workshop.prototype.move = function (e) {
  var d = this.drag;
  if (!d || e.pointerId !== d.id) return;
  var p = this.board(e);
  if (!d.moved && dai(p.x - d.x, p.y - d.y) < 8) return;
  d.moved = true;
  clearTimeout(d.hold);
  this.moveTo(this.pick, p.x, p.y);
  // Courses and rules follow the drag once a frame, however often the pointer moves.
  if (this.frame) return;
  var self = this;
  this.frame = requestAnimationFrame(function () { self.frame = 0; self.rebuild(true); });
};

Workshop.prototype.up = function (e) {
  var d = this.drag;
  if (!d || e.pointerId !== d.id) return;
  this.endDrag();
  if (d.moved) this.rebuild();
};

// Tab picks the next point of the chosen course, arrows move it, Insert adds one after
// it, Delete removes it; Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac). In a
// field the keys are the field's, its own undo among them.
Workshop.prototype.key = function (e) {
  var k = e.key, pts = this.river.courses[this.course], pick = this.pick;
  if (e.target && /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName)) return false;
  if (e.ctrlKey || e.metaKey) {
    var low = k.toLowerCase();
    if (low === 'z' && !e.shiftKey) this.undo();
    else if (low === 'y' || low === 'z') this.redo();
    else return false;
    return true;
  }
  if (k === 'Tab') {
    var i = pick && pick.c === this.course ? pick.i + (e.shiftKey ? -1 : 1) : 0;
    this.pick = { c: this.course, i: (i + pts.length) % pts.length };
    this.draw();
    return true;
  }
  if (!pick) return false;
  var step = e.shiftKey ? 1 : 10, at = pick.boat ? this.river.boat : pts[pick.i];
  var DIR = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
  if (DIR[k]) {
    // A held arrow's repeats belong to the step its first press began.
    var before = this.snap();
    this.moveTo(pick, at[0] + DIR[k][0], at[1] + DIR[k][1]);
    if (!e.repeat) this.kept(before);
    this.rebuild(true);
    return true;
  }
  if ((k === 'Delete' || k === 'Backspace') && !pick.boat) { this.edit(function () { this.remove(pick); }); return true; }
  if ((k === 'Insert' || k === '+') && !pick.boat) {
    var next = pts[pick.i + 1] || [2 * at[0] - pts[pick.i - 1][0], 2 * at[1] - pts[pick.i - 1][1]];
    this.edit(function () { this.add({ x: (at[0] + next[0]) / 2, y: (at[1] + next[1]) / 2 }); });
    return true;
  }
  return false;
};
