// The river workshop screen: edits one drawn river (control points of one to three courses,
// the boat, night, pace, colours, target, sky and scene), marks every design rule it breaks
// where it breaks, runs the automatic player's test in a Web Worker (balance.js), and keeps,
// shares and opens rivers. The board itself is drawn by the shell's renderer from the level
// handed to `host.preview`; this script draws only the handles and markers on its own
// canvas over it; the river's kept best game is asked of `host.best` and watched through
// `host.watch`. Reads SV.river* (rivers.js), SV.Keep (keep.js), SV.t; never the game.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});
  if (typeof document === 'undefined') return;

  var HIT = 26, HOLD = 600, TWICE = 350, REST = 150, SEEDS = 10;
  // Edits that undo and redo keep: a drag, a run of held arrow presses, one option change each.
  var STEPS = 50;
  var SKILL_NAMES = ['Cao thủ', 'Khá', 'Mới chơi'];
  // One colour per course, for its handles.
  var INK = ['#ffb938', '#7fd6ff', '#ff8fb1'];
  var $ = function (sel) { return document.querySelector(sel); };

  function Workshop(host) {
    this.host = host;
    this.el = $('[data-screen="workshop"]');
    this.cv = $('#wsMarks');
    this.g = this.cv.getContext('2d');
    this.keep = new SV.Keep(root);
    this.river = SV.blankRiver();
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
    // The river as it was before each edit kept, newest last, and the edits undone.
    this.past = [];
    this.future = [];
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
    this.past.length = 0;
    this.future.length = 0;
    this.stopTest();
    this.table(null);
    this.fillLists();
    this.rebuild();
  };

  // ---------------------------------------------------------------- undo and redo
  // The steps belong to the river on the board: opening another one (new, from a level, from
  // the store or a code) starts afresh, since the store entry it was saved to goes with it.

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
    undo.title = SV.t('Hoàn tác') + ' (Ctrl+Z)';
    redo.title = SV.t('Làm lại') + ' (Ctrl+Y)';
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

  // Builds the courses, checks the rules and hands the board the new level to draw; with
  // `later`, the board waits until the drag rests (a new scene's bake costs about 120 ms)
  // and the overlay shows the courses meanwhile.
  Workshop.prototype.rebuild = function (later) {
    var r = this.river;
    this.paths = SV.riverPaths(r);
    this.broken = SV.riverRules(this.paths, r.boat, r.night);
    this.level = SV.riverLevel(r, this.paths);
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
    var b = this.cv.getBoundingClientRect(), dpr = root.devicePixelRatio || 1;
    var w = Math.round(b.width * dpr), h = Math.round(b.height * dpr);
    if (this.cv.width !== w || this.cv.height !== h) { this.cv.width = w; this.cv.height = h; }
    return b;
  };

  // Board units to the overlay's pixels, through the renderer's margins.
  Workshop.prototype.draw = function () {
    var b = this.size(), g = this.g, v = this.host.view, mx = v.mx || 0, my = v.my || 0;
    var k = this.cv.width / (SV.W + 2 * mx);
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
    this.marks(g);
  };

  // An element's box on the board, [x0, y0, x1, y1] in board units.
  Workshop.prototype.boxOf = function (el) {
    var c = this.cv.getBoundingClientRect(), b = el.getBoundingClientRect(), v = this.host.view, mx = v.mx || 0, my = v.my || 0;
    if (!c.width) return [0, 0, 0, 0];
    var kx = (SV.W + 2 * mx) / c.width, ky = (SV.H + 2 * my) / c.height;
    return [(b.left - c.left) * kx - mx, (b.top - c.top) * ky - my, (b.right - c.left) * kx - mx, (b.bottom - c.top) * ky - my];
  };

  function meets(a, b) { return a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1]; }

  // The footer goes where no ring lies under it: the left corner, the right one, then either
  // without the hint; failing all, the rings under it rise above it. Its box, as placed.
  Workshop.prototype.placeFoot = function (rings) {
    var foot = this.el.querySelector('.wsFoot'), self = this, box = null;
    var ways = [[false, false], [true, false], [false, true], [true, true]];
    var clear = ways.some(function (w) {
      foot.classList.toggle('right', w[0]);
      foot.classList.toggle('bare', w[1]);
      box = self.boxOf(foot);
      return !rings.some(function (p) { return meets(box, [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28]); });
    });
    if (!clear) {
      foot.classList.remove('right');
      foot.classList.add('bare');
      box = this.boxOf(foot);
      rings.forEach(function (p) { if (meets(box, [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28])) p[1] = box[1] - 30; });
    }
    return box;
  };

  // An open panel stands on the right, or on the left when a ring lies under it there and
  // not here. Its box, or null with none open.
  Workshop.prototype.placePanel = function (rings) {
    var open = this.el.querySelector('.wsPanel:not([hidden])'), self = this;
    if (!open) return null;
    function covers() {
      var b = self.boxOf(open);
      return rings.some(function (p) { return meets(b, [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28]); });
    }
    open.classList.remove('left');
    if (covers()) {
      open.classList.add('left');
      if (covers()) open.classList.remove('left');
    }
    return this.boxOf(open);
  };

  // A ring at each broken rule's place and its words beside it, all kept on the board and
  // clear of the toolbar and the footer: a rule about the top band puts its ring below the
  // toolbar, the footer moves out from over a ring, and each label takes the first place
  // beside, above or below its ring that covers no ring, no other label and neither bar.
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
    var rings = this.broken.map(function (m) { return [SV.clamp(m.at[0], 28, SV.W - 28), SV.clamp(Math.max(m.at[1], low + 27), 28, SV.H - 28)]; });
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
    var taken = rings.map(function (p) { return [p[0] - 28, p[1] - 28, p[0] + 28, p[1] + 28]; });
    taken.push([-Infinity, -Infinity, Infinity, low - 8], [fb[0] - gap, fb[1] - gap, fb[2] + gap, fb[3] + gap]);
    if (pb) taken.push(pb);
    this.broken.forEach(function (m, i) {
      var x = rings[i][0], y = rings[i][1], text = SV.t(m.text), w = g.measureText(text).width + 20 * big;
      var up = y - 28 - gap - h / 2, down = y + 28 + gap + h / 2;
      var spots = [[x + 32, y], [x - 32 - w, y], [x - w / 2, up], [x - w / 2, down], [x + 28 - w, up], [x - 28, up], [x + 28 - w, down], [x - 28, down]];
      for (var k = 1; k <= 10; k++) spots.push([x + 32, y + k * (h + gap)], [x + 32, y - k * (h + gap)], [x - 32 - w, y + k * (h + gap)], [x - 32 - w, y - k * (h + gap)]);
      var at = null;
      for (var j = 0; j < spots.length && !at; j++) {
        var b = [spots[j][0], spots[j][1] - h / 2, spots[j][0] + w, spots[j][1] + h / 2];
        if (b[0] >= 0 && b[2] <= SV.W && b[1] >= low && b[3] <= SV.H && !taken.some(function (t) { return meets(t, b); })) at = b;
      }
      // With no room anywhere the label sits beside its ring, on the board.
      if (!at) {
        var tx = SV.clamp(x + 32 + w > SV.W ? x - 32 - w : x + 32, 0, SV.W - w), ty = SV.clamp(y, low + h / 2, SV.H - h / 2);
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
    line.textContent = n ? SV.t('Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được', n) : SV.t('Sông giữ đủ mọi luật');
    line.classList.toggle('bad', n > 0);
    if (!$('[data-panel="share"]').hidden) this.share();
    // The kept best game of this very river, to watch from here.
    var best = $('#wsBest');
    best.hidden = !this.host.best(this.level.code);
    best.title = SV.t('Xem ván hay nhất');
    best.setAttribute('aria-label', best.title);
  };

  // ---------------------------------------------------------------- editing

  Workshop.prototype.hit = function (p, finger) {
    var best = null, d = finger ? 1.6 * HIT : HIT, r = this.river;
    // The chosen course first, so that its points win over others' lying under them.
    var order = [this.course].concat([0, 1, 2].filter(function (c) { return c !== this.course && c < r.courses.length; }, this));
    order.forEach(function (c) {
      r.courses[c].forEach(function (q, i) {
        var e = SV.dai(q[0] - p.x, q[1] - p.y);
        if (e < d) { d = e; best = { c: c, i: i }; }
      });
    });
    if (!best && SV.dai(r.boat[0] - p.x, r.boat[1] - p.y) < 52) return { boat: true };
    return best;
  };

  function clampTo(v, range) { return SV.clamp(Math.round(v), range[0], range[1]); }

  Workshop.prototype.moveTo = function (pick, x, y) {
    var L = SV.RIVER_LIMIT, r = this.river;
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
    if (pts.length >= SV.RIVER_LIMIT.points[1]) return;
    var best = pts.length, d = SV.dai(pts[pts.length - 1][0] - p.x, pts[pts.length - 1][1] - p.y);
    for (var i = 0; i + 1 < pts.length; i++) {
      var a = pts[i], b = pts[i + 1], dx = b[0] - a[0], dy = b[1] - a[1], l = dx * dx + dy * dy || 1;
      var t = SV.clamp(((p.x - a[0]) * dx + (p.y - a[1]) * dy) / l, 0, 1);
      var e = SV.dai(a[0] + t * dx - p.x, a[1] + t * dy - p.y);
      if (e < d) { d = e; best = i + 1; }
    }
    var q = [clampTo(p.x, SV.RIVER_LIMIT.x), clampTo(p.y, SV.RIVER_LIMIT.y)];
    var prev = pts[best - 1], next = pts[best];
    if ((prev && prev[0] === q[0] && prev[1] === q[1]) || (next && next[0] === q[0] && next[1] === q[1])) return;
    pts.splice(best, 0, q);
    this.pick = { c: this.course, i: best };
    this.rebuild();
  };

  Workshop.prototype.remove = function (pick) {
    if (!pick || pick.boat) return;
    var pts = this.river.courses[pick.c];
    if (pts.length <= SV.RIVER_LIMIT.points[0]) return;
    var a = pts[pick.i - 1], b = pts[pick.i + 1];
    if (a && b && a[0] === b[0] && a[1] === b[1]) return;
    pts.splice(pick.i, 1);
    this.pick = null;
    this.rebuild();
  };

  Workshop.prototype.board = function (e) {
    var b = this.cv.getBoundingClientRect(), v = this.host.view, mx = v.mx || 0, my = v.my || 0;
    return {
      x: ((e.clientX - b.left) / b.width) * (SV.W + 2 * mx) - mx,
      y: ((e.clientY - b.top) / b.height) * (SV.H + 2 * my) - my,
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
    var now = performance.now(), twice = this.lastTap && now - this.lastTap.t < TWICE && SV.dai(p.x - this.lastTap.x, p.y - this.lastTap.y) < 30;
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
    if (!d.moved && SV.dai(p.x - d.x, p.y - d.y) < 8) return;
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

  // ---------------------------------------------------------------- toolbar and panels

  // Number lists, filled from the limits rather than written twice.
  function numbers(sel, from, to, shift) {
    var box = $(sel);
    if (box.options.length) return;
    for (var v = from; v <= to; v++) box.append(new Option(String(v + shift), String(v)));
  }

  Workshop.prototype.fillLists = function () {
    numbers('#wsPace', SV.RIVER_LIMIT.pace[0], SV.RIVER_LIMIT.pace[1], 1);
    numbers('#wsColors', SV.RIVER_LIMIT.colors[0], SV.RIVER_LIMIT.colors[1], 0);
    var from = $('#wsFrom');
    from.textContent = '';
    from.append(new Option(SV.t('Từ màn…'), ''));
    for (var i = 0; i < SV.LEVELS; i++) from.append(new Option((i + 1) + '. ' + SV.t(SV.level(i).name), String(i)));
    var r = this.river;
    $('#wsName').value = r.name;
    $('#wsNight').value = String(r.night);
    $('#wsPace').value = String(r.pace);
    $('#wsColors').value = String(r.colors);
    $('#wsTarget').value = String(r.target);
    $('#wsSky').value = String(r.sky);
    $('#wsTheme').value = r.theme;
    this.courseButtons();
    this.undoButtons();
    $('#wsGlow').textContent = SV.t(this.dark ? 'Tối' : 'Ban ngày');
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
      b.textContent = SV.t('Dòng {0}', c + 1);
      box.append(b);
    }
    $('[data-ws="addCourse"]').disabled = n >= SV.RIVER_LIMIT.courses[1];
    $('[data-ws="dropCourse"]').disabled = n <= 1;
  };

  Workshop.prototype.panel = function (name) {
    var panels = this.el.querySelectorAll('.wsPanel');
    for (var i = 0; i < panels.length; i++) panels[i].hidden = panels[i].dataset.panel !== name;
    if (name === 'share') this.share();
    if (name === 'list') this.list();
    this.draw();
  };

  Workshop.prototype.options = function () {
    var before = this.snap(), r = this.river, num = function (sel) { return Number($(sel).value); };
    r.name = $('#wsName').value.slice(0, SV.RIVER_LIMIT.name);
    r.night = num('#wsNight');
    r.pace = num('#wsPace');
    r.colors = num('#wsColors');
    r.sky = num('#wsSky');
    r.theme = $('#wsTheme').value;
    var target = Math.round(num('#wsTarget') / 100) * 100;
    if (target >= SV.RIVER_LIMIT.target[0] && target <= SV.RIVER_LIMIT.target[1]) r.target = target;
    this.kept(before);
    this.rebuild();
  };

  // A new course enters from the right edge and runs along the bottom of the board.
  Workshop.prototype.addCourse = function () {
    var r = this.river;
    if (r.courses.length >= SV.RIVER_LIMIT.courses[1]) return;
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
    var ok = this.keep.put(SV.riverCode(this.river), this.at, function (stored, cause) {
      var why = !stored && SV.KEEP_CAUSES[cause];
      line.textContent = SV.t(stored ? 'Đã lưu' : 'Không lưu được') + (why ? ': ' + SV.t(why) : '');
      if (!$('[data-panel="list"]').hidden) self.list();
    });
    if (!ok) { line.textContent = SV.t('Kho đã đủ {0} sông: xoá bớt một sông để lưu', SV.RIVER_MAX); return; }
    if (this.at === null) this.at = 0;
  };

  // Only a river that keeps every rule gets a code to share.
  Workshop.prototype.share = function () {
    var ok = this.valid(), code = ok ? SV.riverCode(this.river) : '';
    $('#wsCode').value = code;
    $('[data-ws="copy"]').disabled = !ok;
    $('[data-ws="download"]').disabled = !ok;
    $('[data-ws="publish"]').hidden = !this.host.world;
    $('[data-ws="publish"]').disabled = !ok;
    if (!ok) this.say(SV.t('Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được', this.broken.length));
  };

  Workshop.prototype.say = function (text) { $('#wsShareMsg').textContent = text; };

  // Opens a code or file's text; a refusal leaves the river being edited as it was. A river
  // opened from another's code goes to the rivers from others, with the seed it is played on.
  Workshop.prototype.take = function (opened) {
    if (opened.error) { this.say(SV.t(SV.RIVER_ERRORS[opened.error])); return false; }
    var code = SV.riverCode(opened.river), seed = opened.seed === undefined ? SV.riverSeed(code) : opened.seed;
    this.set(opened.river, null, { code: code, seed: seed });
    this.keep.other(code, seed, function () {});
    this.say(SV.t('Đã mở sông'));
    return true;
  };

  // Opens entry `at` of the rivers from others, with its seed.
  Workshop.prototype.openOther = function (at) {
    var e = this.keep.others[at];
    this.set(SV.riverFromCode(e.code).river, null, { code: e.code, seed: e.seed });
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
    var done = function () { self.say(SV.t('Đã chép mã')); };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(box.value).then(done, function () {});
  };

  Workshop.prototype.download = function () {
    var blob = new Blob([SV.riverFile(this.river)], { type: 'application/json' });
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
        none.textContent = SV.t('Chưa có sông nào');
        box.append(none);
      }
      list.forEach(function (entry, at) {
        var river = SV.riverFromCode(entry.code).river, item = document.createElement('li');
        var name = document.createElement('span');
        name.textContent = river.name || SV.t('Sông không tên');
        item.append(name);
        [['Mở', acts[0]], ['Chơi', acts[1]], ['Xoá', acts[2]]].forEach(function (b) {
          var btn = document.createElement('button');
          btn.type = 'button';
          btn.dataset.ws = b[1];
          btn.dataset.v = String(at);
          btn.textContent = SV.t(b[0]);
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
    var self = this, skills = SV.BALANCE_SKILLS, total = skills.length * SEEDS;
    this.stopTest();
    this.panel('test');
    this.table(null);
    $('#wsProgress').value = 0;
    $('#wsProgressText').textContent = SV.t('Đang thử {0} ván…', total);
    var w = this.worker = new Worker('js/balance.js');
    w.onmessage = function (e) {
      var d = e.data;
      if (d.done) $('#wsProgress').value = d.done / d.total;
      if (d.rows) { self.table(d.rows); self.stopTest(); }
      if (d.error) { $('#wsProgressText').textContent = SV.t(SV.RIVER_ERRORS[d.error]); self.stopTest(); }
    };
    w.postMessage({ code: SV.riverCode(this.river), seeds: SEEDS, skills: skills });
  };

  Workshop.prototype.stopTest = function () {
    if (this.worker) this.worker.terminate();
    this.worker = null;
  };

  Workshop.prototype.table = function (rows) {
    var t = $('#wsTable');
    t.textContent = '';
    this.rows = rows;
    $('#wsNote').textContent = rows ? SV.t('Người máy chơi {0} ván mỗi tay. Thời gian: trung vị các ván thắng; điểm: trung vị mọi ván.', SEEDS) : '';
    if (!rows) return;
    $('#wsProgressText').textContent = '';
    var head = t.insertRow();
    ['Tay chơi', 'Thắng', 'Thời gian', 'Điểm'].forEach(function (h) {
      var th = document.createElement('th');
      th.textContent = SV.t(h);
      head.append(th);
    });
    rows.forEach(function (r, k) {
      var tr = t.insertRow();
      [SV.t(SKILL_NAMES[k] || String(r.skill)), r.wins + '/' + r.games, r.time === null ? '–' : Math.round(r.time) + ' s',
        r.score === null ? '–' : SV.num(r.score)].forEach(function (v) { tr.insertCell().textContent = v; });
    });
  };

  // ---------------------------------------------------------------- wiring

  Workshop.prototype.act = function (name, v) {
    var self = this;
    var ACTS = {
      back: function () { self.stopTest(); self.host.close(); },
      new: function () { self.set(SV.blankRiver(), null); },
      course: function () { self.course = Number(v); self.pick = null; self.courseButtons(); self.draw(); },
      addCourse: function () { self.edit(self.addCourse); },
      dropCourse: function () { self.edit(self.dropCourse); },
      undo: function () { self.undo(); },
      redo: function () { self.redo(); },
      boat: function () {
        self.movingBoat = !self.movingBoat;
        $('[data-ws="boat"]').classList.toggle('on', self.movingBoat);
        self.draw();
      },
      glow: function () { self.dark = !self.dark; $('#wsGlow').textContent = SV.t(self.dark ? 'Tối' : 'Ban ngày'); self.rebuild(); },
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
        self.say(SV.t('Đang hỏi bảng…'));
        self.host.publish(self.river).then(function (text) { self.say(text); });
      },
      openCode: function () { if (self.take(SV.riverFromText($('#wsPaste').value))) $('#wsPaste').value = ''; },
      otherOpen: function () { self.openOther(Number(v)); },
      otherPlay: function () { self.openOther(Number(v)); self.host.play(self.level, self.seed()); },
      otherDrop: function () { self.keep.removeOther(Number(v), function () {}); self.list(); },
      keepOpen: function () { self.set(SV.riverFromCode(self.keep.list[v].code).river, Number(v)); },
      keepPlay: function () { self.set(SV.riverFromCode(self.keep.list[v].code).river, Number(v)); self.host.play(self.level); },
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
      self.set(SV.riverOfLevel(Number(v)), null);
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
      if (f.size > 65536) { self.say(SV.t(SV.RIVER_ERRORS.foreign)); return; }
      f.text().then(function (text) { self.take(SV.riverFromFile(text)); e.target.value = ''; });
    });
    this.cv.addEventListener('pointerdown', function (e) { self.down(e); });
    this.cv.addEventListener('pointermove', function (e) { self.move(e); });
    this.cv.addEventListener('pointerup', function (e) { self.up(e); });
    this.cv.addEventListener('pointercancel', function (e) { self.up(e); });
    this.cv.addEventListener('dblclick', function (e) { e.preventDefault(); });
  };

  SV.Workshop = Workshop;
})(typeof window !== 'undefined' ? window : globalThis);
