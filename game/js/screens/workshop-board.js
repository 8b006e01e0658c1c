// The river workshop's board: the handles and markers it draws on its own canvas over the
// river the shell's renderer shows (the control points, the boat, every design rule broken
// where it breaks) and the editing of the river by pointer, touch and keys: a point dragged,
// added or removed, the boat moved. Adds these to the workshop (workshop.js); never touches
// the game or the stores.
import { H, W, clamp, dai } from '../rules/path.js';
import { RIVER_LIMIT } from '../rules/rivers.js';
import { t } from '../texts/i18n.js';
import { $, Workshop } from './workshop.js';

// How near a pointer takes a handle, how long a press removes one, and the gap of a double tap.
var HIT = 26, HOLD = 600, TWICE = 350;
// One colour per course, for its handles.
var INK = ['#ffb938', '#7fd6ff', '#ff8fb1'];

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
        g.font = '700 12px sans-serif';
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
  this.marks(g);
};

// The board's y where the toolbar ends: the bar wraps, and on a phone its buttons take a
// larger share of the board.
Workshop.prototype.barFoot = function () {
  var c = this.cv.getBoundingClientRect(), b = this.el.querySelector('.wsBar').getBoundingClientRect(), my = this.host.view.my || 0;
  return c.height ? (b.bottom - c.top) / c.height * (H + 2 * my) - my : 0;
};

// A ring at each broken rule's place and its words beside it, kept on the board and out
// from under the toolbar, where a rule about the top band puts them.
Workshop.prototype.marks = function (g) {
  g.font = '600 19px ui-rounded, system-ui, sans-serif';
  g.textBaseline = 'middle';
  var low = this.broken.length ? this.barFoot() + 8 : 0;
  var rings = this.broken.map(function (m) { return [m.at[0], Math.max(m.at[1], low + 27)]; });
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
  // Each label goes beside its ring; one that would cover another ring moves past it, and
  // one that would cover a label already placed moves below it.
  var boxes = rings.map(function (p) { return [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28]; });
  this.broken.forEach(function (m, i) {
    var x = rings[i][0], text = t(m.text), w = g.measureText(text).width + 20;
    var tx = x + 32 + w > W ? x - 32 - w : x + 32, ty = clamp(rings[i][1], Math.max(80, low + 15), H - 22);
    for (var tries = 0; tries < 12; tries++) {
      var k = boxes.findIndex(function (b) { return b[0] < tx + w && b[2] > tx && b[1] < ty + 15 && b[3] > ty - 15; });
      if (k < 0) break;
      if (k < rings.length && boxes[k][2] + 4 + w <= W) tx = boxes[k][2] + 4;
      else ty = boxes[k][3] + 17;
    }
    boxes.push([tx, ty - 15, tx + w, ty + 15]);
    g.fillStyle = 'rgba(70, 0, 0, .86)';
    g.beginPath();
    if (g.roundRect) g.roundRect(tx, ty - 15, w, 30, 8); else g.rect(tx, ty - 15, w, 30);
    g.fill();
    g.fillStyle = '#fff';
    g.textAlign = 'left';
    g.fillText(text, tx + 10, ty + 1);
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
  if (e.button === 2) { this.remove(this.hit(p)); return; }
  if (this.movingBoat) {
    this.movingBoat = false;
    this.moveTo({ boat: true }, p.x, p.y);
    $('[data-ws="boat"]').classList.remove('on');
    this.rebuild();
    return;
  }
  var now = performance.now(), twice = this.lastTap && now - this.lastTap.t < TWICE && dai(p.x - this.lastTap.x, p.y - this.lastTap.y) < 30;
  this.lastTap = { t: now, x: p.x, y: p.y };
  var h = this.hit(p, e.pointerType === 'touch');
  if (!h) {
    if (twice) { this.lastTap = null; this.add(p); }
    return;
  }
  if (h.c !== undefined) this.course = h.c;
  this.pick = h;
  // A pointer the browser no longer tracks cannot be captured; the drag still follows it.
  try { this.cv.setPointerCapture(e.pointerId); } catch (err) { /* not captured */ }
  this.drag = { id: e.pointerId, x: p.x, y: p.y, moved: false };
  this.drag.hold = setTimeout(function () {
    if (self.drag && !self.drag.moved) { self.drag = null; self.remove(h); }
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
  clearTimeout(d.hold);
  this.drag = null;
  if (d.moved) {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.rebuild();
  }
};

// Tab picks the next point of the chosen course, arrows move it, Insert adds one after
// it, Delete removes it.
Workshop.prototype.key = function (e) {
  var k = e.key, pts = this.river.courses[this.course], pick = this.pick;
  if (e.target && /^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName)) return false;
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
    this.moveTo(pick, at[0] + DIR[k][0], at[1] + DIR[k][1]);
    this.rebuild(true);
    return true;
  }
  if ((k === 'Delete' || k === 'Backspace') && !pick.boat) { this.remove(pick); return true; }
  if ((k === 'Insert' || k === '+') && !pick.boat) {
    var next = pts[pick.i + 1] || [2 * at[0] - pts[pick.i - 1][0], 2 * at[1] - pts[pick.i - 1][1]];
    this.add({ x: (at[0] + next[0]) / 2, y: (at[1] + next[1]) / 2 });
    return true;
  }
  return false;
};
