// The river workshop screen: edits one drawn river (control points of one to three courses,
// the boat, night, pace, colours, target, sky and scene), marks every design rule it breaks
// where it breaks, runs the automatic player's test in a module worker (balance.js), and keeps,
// shares and opens rivers. The board itself is drawn by the shell's renderer from the level
// handed to `host.preview`; this script draws only the handles and markers on its own
// canvas over it; the river's kept best game is asked of `host.best` and watched through
// `host.watch`. Never touches the game.
import { BALANCE_SKILLS } from '../rules/balance.js';
import { num, t } from '../texts/i18n.js';
import { KEEP_CAUSES, Keep } from '../stores/keep.js';
import { LEVELS, level } from '../rules/levels.js';
import { H, W, clamp, dai } from '../rules/path.js';
import { RIVER_ERRORS, RIVER_LIMIT, RIVER_MAX, blankRiver, riverCode, riverFile, riverFromCode, riverFromFile, riverFromText, riverLevel, riverOfLevel, riverPaths, riverRules, riverSeed } from '../rules/rivers.js';

var HIT = 26, HOLD = 600, TWICE = 350, REST = 150, SEEDS = 10;
var SKILL_NAMES = ['Cao thủ', 'Khá', 'Mới chơi'];
// One colour per course, for its handles.
var INK = ['#ffb938', '#7fd6ff', '#ff8fb1'];
var $ = function (sel) { return document.querySelector(sel); };

function Workshop(host) {
  this.host = host;
  this.el = $('[data-screen="workshop"]');
  this.cv = $('#wsMarks');
  this.g = this.cv.getContext('2d');
  this.keep = new Keep(globalThis);
  this.river = blankRiver();
  this.at = null;          // the river's entry in the store, once saved
  this.named = null;       // { code, seed } of a river opened from another's code, while unchanged
  this.course = 0;         // the course whose points the keys and taps edit
  this.pick = null;        // { c, i } chosen point, or { boat: true }
  this.dark = false;
  this.movingBoat = false;
  this.drag = null;
  this.lastTap = null;
  this.worker = null;
  this.frame = 0;
  this.wire();
}

// ---------------------------------------------------------------- the river

Workshop.prototype.open = function () {
  this.fillLists();
  this.rebuild();
};

Workshop.prototype.set = function (river, at, named) {
  this.river = river;
  this.at = at === undefined ? null : at;
  this.named = named || null;
  this.course = 0;
  this.pick = null;
  this.stopTest();
  this.table(null);
  this.fillLists();
  this.rebuild();
};

// Builds the courses, checks the rules and hands the board the new level to draw; with
// `later`, the board waits until the drag rests (a new scene's bake costs about 120 ms)
// and the overlay shows the courses meanwhile.
Workshop.prototype.rebuild = function (later) {
  var r = this.river;
  this.paths = riverPaths(r);
  this.broken = riverRules(this.paths, r.boat, r.night);
  this.level = riverLevel(r, this.paths);
  this.level.glow = this.dark;
  if (!this.level.name) this.level.name = 'Sông không tên';
  clearTimeout(this.rest);
  this.pending = !!later;
  if (later) {
    var self = this;
    this.rest = setTimeout(function () { self.rebuild(); }, REST);
  } else this.host.preview(this.level);
  this.status();
  this.draw();
};

Workshop.prototype.valid = function () { return this.broken && this.broken.length === 0; };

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

// ---------------------------------------------------------------- toolbar and panels

// Number lists, filled from the limits rather than written twice.
function numbers(sel, from, to, shift) {
  var box = $(sel);
  if (box.options.length) return;
  for (var v = from; v <= to; v++) box.append(new Option(String(v + shift), String(v)));
}

Workshop.prototype.fillLists = function () {
  numbers('#wsPace', RIVER_LIMIT.pace[0], RIVER_LIMIT.pace[1], 1);
  numbers('#wsColors', RIVER_LIMIT.colors[0], RIVER_LIMIT.colors[1], 0);
  var from = $('#wsFrom');
  from.textContent = '';
  from.append(new Option(t('Từ màn…'), ''));
  for (var i = 0; i < LEVELS; i++) from.append(new Option((i + 1) + '. ' + t(level(i).name), String(i)));
  var r = this.river;
  $('#wsName').value = r.name;
  $('#wsNight').value = String(r.night);
  $('#wsPace').value = String(r.pace);
  $('#wsColors').value = String(r.colors);
  $('#wsTarget').value = String(r.target);
  $('#wsSky').value = String(r.sky);
  $('#wsTheme').value = r.theme;
  this.courseButtons();
  $('#wsGlow').textContent = t(this.dark ? 'Tối' : 'Ban ngày');
};

Workshop.prototype.courseButtons = function () {
  var box = $('#wsCourses'), n = this.river.courses.length;
  box.textContent = '';
  for (var c = 0; c < n; c++) {
    var b = document.createElement('button');
    b.type = 'button';
    b.dataset.ws = 'course';
    b.dataset.v = String(c);
    b.className = 'c' + c + (c === this.course ? ' on' : '');
    b.textContent = t('Dòng {0}', c + 1);
    box.append(b);
  }
  $('[data-ws="addCourse"]').disabled = n >= RIVER_LIMIT.courses[1];
  $('[data-ws="dropCourse"]').disabled = n <= 1;
};

Workshop.prototype.panel = function (name) {
  var panels = this.el.querySelectorAll('.wsPanel');
  for (var i = 0; i < panels.length; i++) panels[i].hidden = panels[i].dataset.panel !== name;
  if (name === 'share') this.share();
  if (name === 'list') this.list();
};

Workshop.prototype.options = function () {
  var r = this.river, num = function (sel) { return Number($(sel).value); };
  r.name = $('#wsName').value.slice(0, RIVER_LIMIT.name);
  r.night = num('#wsNight');
  r.pace = num('#wsPace');
  r.colors = num('#wsColors');
  r.sky = num('#wsSky');
  r.theme = $('#wsTheme').value;
  var target = Math.round(num('#wsTarget') / 100) * 100;
  if (target >= RIVER_LIMIT.target[0] && target <= RIVER_LIMIT.target[1]) r.target = target;
  this.rebuild();
};

// A new course enters from the right edge and runs along the bottom of the board.
Workshop.prototype.addCourse = function () {
  var r = this.river;
  if (r.courses.length >= RIVER_LIMIT.courses[1]) return;
  var y = [660, 520, 240][r.courses.length];
  r.courses.push([[1320, y], [1000, y - 10], [700, y + 5]]);
  this.course = r.courses.length - 1;
  this.pick = null;
  this.courseButtons();
  this.rebuild();
};

Workshop.prototype.dropCourse = function () {
  var r = this.river;
  if (r.courses.length <= 1) return;
  r.courses.splice(this.course, 1);
  this.course = Math.min(this.course, r.courses.length - 1);
  this.pick = null;
  this.courseButtons();
  this.rebuild();
};

Workshop.prototype.save = function () {
  var self = this, line = $('#wsStatus');
  var ok = this.keep.put(riverCode(this.river), this.at, function (stored, cause) {
    var why = !stored && KEEP_CAUSES[cause];
    line.textContent = t(stored ? 'Đã lưu' : 'Không lưu được') + (why ? ': ' + t(why) : '');
    if (!$('[data-panel="list"]').hidden) self.list();
  });
  if (!ok) { line.textContent = t('Kho đã đủ {0} sông: xoá bớt một sông để lưu', RIVER_MAX); return; }
  if (this.at === null) this.at = 0;
};

// Only a river that keeps every rule gets a code to share.
Workshop.prototype.share = function () {
  var ok = this.valid(), code = ok ? riverCode(this.river) : '';
  $('#wsCode').value = code;
  $('[data-ws="copy"]').disabled = !ok;
  $('[data-ws="download"]').disabled = !ok;
  $('[data-ws="publish"]').hidden = !this.host.world;
  $('[data-ws="publish"]').disabled = !ok;
  if (!ok) this.say(t('Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được', this.broken.length));
};

Workshop.prototype.say = function (text) { $('#wsShareMsg').textContent = text; };

// Opens a code or file's text; a refusal leaves the river being edited as it was. A river
// opened from another's code goes to the rivers from others, with the seed it is played on.
Workshop.prototype.take = function (opened) {
  if (opened.error) { this.say(t(RIVER_ERRORS[opened.error])); return false; }
  var code = riverCode(opened.river), seed = opened.seed === undefined ? riverSeed(code) : opened.seed;
  this.set(opened.river, null, { code: code, seed: seed });
  this.keep.other(code, seed, function () {});
  this.say(t('Đã mở sông'));
  return true;
};

// Opens entry `at` of the rivers from others, with its seed.
Workshop.prototype.openOther = function (at) {
  var e = this.keep.others[at];
  this.set(riverFromCode(e.code).river, null, { code: e.code, seed: e.seed });
  this.list();
};

// The seed the river is played on: the one its code was opened with while it is unchanged,
// else (left to the shell) its own code's.
Workshop.prototype.seed = function () {
  return this.named && this.named.code === this.level.code ? this.named.seed : undefined;
};

Workshop.prototype.copy = function () {
  var box = $('#wsCode'), self = this;
  box.select();
  var done = function () { self.say(t('Đã chép mã')); };
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(box.value).then(done, function () {});
};

Workshop.prototype.download = function () {
  var blob = new Blob([riverFile(this.river)], { type: 'application/json' });
  var a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = (this.river.name || 'river').replace(/[^\p{L}\p{N} _-]+/gu, '').trim().replace(/\s+/g, '-') + '.solvane-river.json';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(function () { URL.revokeObjectURL(a.href); }, 1000);
};

// The player's own rivers, then the rivers from others, each with its buttons.
Workshop.prototype.list = function () {
  var self = this;
  function fill(box, list, acts, on) {
    box.textContent = '';
    if (!list.length) {
      var none = document.createElement('li');
      none.textContent = t('Chưa có sông nào');
      box.append(none);
    }
    list.forEach(function (entry, at) {
      var river = riverFromCode(entry.code).river, item = document.createElement('li');
      var name = document.createElement('span');
      name.textContent = river.name || t('Sông không tên');
      item.append(name);
      [['Mở', acts[0]], ['Chơi', acts[1]], ['Xoá', acts[2]]].forEach(function (b) {
        var btn = document.createElement('button');
        btn.type = 'button';
        btn.dataset.ws = b[1];
        btn.dataset.v = String(at);
        btn.textContent = t(b[0]);
        item.append(btn);
      });
      if (on(entry, at)) item.className = 'on';
      box.append(item);
    });
  }
  fill($('#wsList'), this.keep.list, ['keepOpen', 'keepPlay', 'keepDrop'], function (e, at) { return at === self.at; });
  fill($('#wsOthers'), this.keep.others, ['otherOpen', 'otherPlay', 'otherDrop'], function (e) {
    return self.at === null && self.named && self.named.code === e.code;
  });
};

// ---------------------------------------------------------------- test

Workshop.prototype.test = function () {
  var self = this, skills = BALANCE_SKILLS, total = skills.length * SEEDS;
  this.stopTest();
  this.panel('test');
  this.table(null);
  $('#wsProgress').value = 0;
  $('#wsProgressText').textContent = t('Đang thử {0} ván…', total);
  var w = this.worker = new Worker(new URL('../rules/balance.js', import.meta.url), { type: 'module' });
  w.onmessage = function (e) {
    var d = e.data;
    if (d.done) $('#wsProgress').value = d.done / d.total;
    if (d.rows) { self.table(d.rows); self.stopTest(); }
    if (d.error) { $('#wsProgressText').textContent = t(RIVER_ERRORS[d.error]); self.stopTest(); }
  };
  w.postMessage({ code: riverCode(this.river), seeds: SEEDS, skills: skills });
};

Workshop.prototype.stopTest = function () {
  if (this.worker) this.worker.terminate();
  this.worker = null;
};

Workshop.prototype.table = function (rows) {
  var tab = $('#wsTable');
  tab.textContent = '';
  this.rows = rows;
  $('#wsNote').textContent = rows ? t('Người máy chơi {0} ván mỗi tay. Thời gian: trung vị các ván thắng; điểm: trung vị mọi ván.', SEEDS) : '';
  if (!rows) return;
  $('#wsProgressText').textContent = '';
  var head = tab.insertRow();
  ['Tay chơi', 'Thắng', 'Thời gian', 'Điểm'].forEach(function (h) {
    var th = document.createElement('th');
    th.textContent = t(h);
    head.append(th);
  });
  rows.forEach(function (r, k) {
    var tr = tab.insertRow();
    [t(SKILL_NAMES[k] || String(r.skill)), r.wins + '/' + r.games, r.time === null ? '–' : Math.round(r.time) + ' s',
      r.score === null ? '–' : num(r.score)].forEach(function (v) { tr.insertCell().textContent = v; });
  });
};

// ---------------------------------------------------------------- wiring

Workshop.prototype.act = function (name, v) {
  var self = this;
  var ACTS = {
    back: function () { self.stopTest(); self.host.close(); },
    new: function () { self.set(blankRiver(), null); },
    course: function () { self.course = Number(v); self.pick = null; self.courseButtons(); self.draw(); },
    addCourse: function () { self.addCourse(); },
    dropCourse: function () { self.dropCourse(); },
    boat: function () {
      self.movingBoat = !self.movingBoat;
      $('[data-ws="boat"]').classList.toggle('on', self.movingBoat);
      self.draw();
    },
    glow: function () { self.dark = !self.dark; $('#wsGlow').textContent = t(self.dark ? 'Tối' : 'Ban ngày'); self.rebuild(); },
    panel: function () { self.panel(v); },
    close: function () { self.panel(null); },
    test: function () { self.test(); },
    play: function () { self.stopTest(); self.host.play(self.level, self.seed()); },
    watchBest: function () {
      var run = self.host.best(self.level.code);
      if (run) { self.stopTest(); self.host.watch(run); }
    },
    save: function () { self.save(); },
    copy: function () { self.copy(); },
    download: function () { self.download(); },
    publish: function () {
      self.say(t('Đang hỏi bảng…'));
      self.host.publish(self.river).then(function (text) { self.say(text); });
    },
    openCode: function () { if (self.take(riverFromText($('#wsPaste').value))) $('#wsPaste').value = ''; },
    otherOpen: function () { self.openOther(Number(v)); },
    otherPlay: function () { self.openOther(Number(v)); self.host.play(self.level, self.seed()); },
    otherDrop: function () { self.keep.removeOther(Number(v), function () {}); self.list(); },
    keepOpen: function () { self.set(riverFromCode(self.keep.list[v].code).river, Number(v)); },
    keepPlay: function () { self.set(riverFromCode(self.keep.list[v].code).river, Number(v)); self.host.play(self.level); },
    keepDrop: function () {
      var at = Number(v);
      self.keep.remove(at, function () {});
      if (self.at === at) self.at = null;
      else if (self.at !== null && self.at > at) self.at -= 1;
      self.list();
    },
  };
  if (ACTS[name]) ACTS[name]();
};

Workshop.prototype.wire = function () {
  var self = this;
  this.el.addEventListener('click', function (e) {
    var b = e.target.closest('[data-ws]');
    if (b && !b.disabled) self.act(b.dataset.ws, b.dataset.v);
  });
  $('#wsFrom').addEventListener('change', function (e) {
    var v = e.target.value;
    if (v === '') return;
    self.set(riverOfLevel(Number(v)), null);
    // The list keeps naming the level the river came from, so its next choice (a pad's
    // A or arrow) is the level after it.
    e.target.value = v;
  });
  ['#wsName', '#wsNight', '#wsPace', '#wsColors', '#wsTarget', '#wsSky', '#wsTheme'].forEach(function (sel) {
    $(sel).addEventListener('change', function () { self.options(); });
  });
  $('#wsFile').addEventListener('change', function (e) {
    var f = e.target.files && e.target.files[0];
    if (!f) return;
    // A river file is a few kilobytes; anything far larger is not one.
    if (f.size > 65536) { self.say(t(RIVER_ERRORS.foreign)); return; }
    f.text().then(function (text) { self.take(riverFromFile(text)); e.target.value = ''; });
  });
  this.cv.addEventListener('pointerdown', function (e) { self.down(e); });
  this.cv.addEventListener('pointermove', function (e) { self.move(e); });
  this.cv.addEventListener('pointerup', function (e) { self.up(e); });
  this.cv.addEventListener('pointercancel', function (e) { self.up(e); });
  this.cv.addEventListener('dblclick', function (e) { e.preventDefault(); });
};

export { Workshop };
