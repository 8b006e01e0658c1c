// The river workshop screen: edits one drawn river (control points of one to three courses,
// the boat, night, pace, colours, target, sky and scene), marks every design rule it breaks
// where it breaks, runs the automatic player's test in a module worker (balance.js), and keeps,
// shares and opens rivers. The board itself is drawn by the shell's renderer from the level
// handed to `host.preview`; this script draws only the handles and markers on its own
// canvas over it; the river's kept best game is asked of `host.best` and watched through
// `host.watch`. Its screen's markup and router record are here too. Never touches the game.
import { BALANCE_SKILLS } from '../rules/balance.js';
import { LEVELS, level } from '../rules/levels.js';
import { RIVER_ERRORS, RIVER_LIMIT, RIVER_MAX, blankRiver, riverCode, riverFile, riverFromCode, riverFromFile, riverFromText, riverLevel, riverOfLevel, riverPaths, riverRules, riverSeed } from '../rules/rivers.js';
import { KEEP_CAUSES, Keep } from '../stores/keep.js';
import { num, t } from '../texts/i18n.js';
import { html } from './dom.js';
import { shell } from './shell.js';
import './workshop-board.js';

var REST = 150, SEEDS = 10;
var SKILL_NAMES = ['Cao thủ', 'Khá', 'Mới chơi'];
export const $ = function (sel) { return document.querySelector(sel); };

// The screen's record for the router: every key is the workshop's but Escape, which leaves as
// its Back button does (the automatic player's test stopped first), and so does the pad's B.
export const screen = {
  markup: html`
    <section class="screen workshop" data-screen="workshop">
      <canvas id="wsMarks" aria-hidden="true"></canvas>
      <header class="wsBar">
        <button type="button" data-ws="back">Quay lại</button>
        <button type="button" data-ws="new">Sông mới</button>
        <select id="wsFrom" aria-label="Từ màn…"></select>
        <span id="wsCourses"></span>
        <button type="button" data-ws="addCourse">Thêm dòng</button>
        <button type="button" data-ws="dropCourse">Bỏ dòng</button>
        <button type="button" data-ws="boat">Thuyền</button>
        <button id="wsGlow" type="button" data-ws="glow"></button>
        <button type="button" data-ws="undo" disabled>Hoàn tác</button>
        <button type="button" data-ws="redo" disabled>Làm lại</button>
        <span class="gap"></span>
        <button type="button" data-ws="panel" data-v="options">Tuỳ chỉnh</button>
        <button type="button" data-ws="test">Thử</button>
        <button type="button" data-ws="play">Chơi</button>
        <button id="wsBest" type="button" data-ws="watchBest" aria-label="Xem ván hay nhất" hidden>▶</button>
        <button class="main" type="button" data-ws="save">Lưu</button>
        <button type="button" data-ws="panel" data-v="share">Chia sẻ</button>
        <button type="button" data-ws="panel" data-v="list">Sông của bạn</button>
      </header>
      <footer class="wsFoot">
        <p id="wsStatus" role="status"></p>
        <p class="wsHint"><span>Kéo điểm để uốn sông. Nhấn đúp để thêm điểm, giữ lâu hoặc bấm phải để xoá.</span>
          <span class="byMouse">Phím: Tab chọn điểm, mũi tên dời, Insert thêm, Delete xoá.</span></p>
      </footer>

      <aside class="wsPanel" data-panel="options" hidden>
        <header><h3>Tuỳ chỉnh</h3><button class="x" type="button" data-ws="close" aria-label="Đóng"></button></header>
        <label>Tên sông <input id="wsName" type="text" maxlength="40" autocomplete="off"></label>
        <label>Đêm <select id="wsNight"><option value="1">Đêm một</option><option value="2">Đêm hai</option><option value="3">Đêm ba</option><option value="4">Đêm bốn</option></select></label>
        <label>Nhịp <select id="wsPace"></select></label>
        <label>Số màu <select id="wsColors"></select></label>
        <label>Mục tiêu <input id="wsTarget" type="number" min="500" max="20000" step="100"></label>
        <label>Trời <select id="wsSky"><option value="0">Trời quang</option><option value="1">Mưa</option><option value="2">Giông</option><option value="3">Gió</option></select></label>
        <label>Cảnh <select id="wsTheme"><option value="night">Đêm trăng</option><option value="harvest">Mùa gặt</option><option value="jade">Ngọc bích</option><option value="dusk">Hoàng hôn</option><option value="mist">Sương mù</option></select></label>
      </aside>

      <aside class="wsPanel" data-panel="test" hidden>
        <header><h3>Thử</h3><button class="x" type="button" data-ws="close" aria-label="Đóng"></button></header>
        <progress id="wsProgress" max="1" value="0"></progress>
        <p id="wsProgressText" role="status"></p>
        <table id="wsTable"></table>
        <p id="wsNote"></p>
        <button class="main" type="button" data-ws="play">Chơi sông này</button>
      </aside>

      <aside class="wsPanel" data-panel="share" hidden>
        <header><h3>Chia sẻ</h3><button class="x" type="button" data-ws="close" aria-label="Đóng"></button></header>
        <label class="code">Mã sông <textarea id="wsCode" readonly rows="3"></textarea></label>
        <div class="row"><button type="button" data-ws="copy">Chép mã</button><button type="button" data-ws="download">Tải tệp sông</button><button type="button" data-ws="publish" hidden>Đăng lên bảng thế giới</button></div>
        <textarea id="wsPaste" rows="2" aria-label="Mã sông"></textarea>
        <div class="row"><button type="button" data-ws="openCode">Mở mã</button><label class="file">Mở tệp <input id="wsFile" type="file" accept=".json,application/json"></label></div>
        <p id="wsShareMsg" role="status"></p>
      </aside>

      <aside class="wsPanel" data-panel="list" hidden>
        <header><h3>Sông của bạn</h3><button class="x" type="button" data-ws="close" aria-label="Đóng"></button></header>
        <ul id="wsList" class="wsList"></ul>
        <h4>Sông của người khác</h4>
        <ul id="wsOthers" class="wsList"></ul>
      </aside>
    </section>`,
  back: function () { shell.workshop.act('back'); },
  keys: 'all',
  key: function (e) { return shell.workshop.key(e); },
};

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

// With `step`, the river replaced is kept as a step to undo (a new river, a level's copy);
// else the steps start afresh.
Workshop.prototype.set = function (river, at, named, step) {
  var before = this.snap();
  this.river = river;
  this.at = at === undefined ? null : at;
  this.named = named || null;
  this.course = 0;
  this.pick = null;
  if (step) this.kept(before);
  else {
    this.past.length = 0;
    this.future.length = 0;
  }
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
  this.undoButtons();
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
  this.draw();
};

Workshop.prototype.options = function () {
  var before = this.snap(), r = this.river, num = function (sel) { return Number($(sel).value); };
  r.name = $('#wsName').value.slice(0, RIVER_LIMIT.name);
  r.night = num('#wsNight');
  r.pace = num('#wsPace');
  r.colors = num('#wsColors');
  r.sky = num('#wsSky');
  r.theme = $('#wsTheme').value;
  var target = Math.round(num('#wsTarget') / 100) * 100;
  if (target >= RIVER_LIMIT.target[0] && target <= RIVER_LIMIT.target[1]) r.target = target;
  this.kept(before);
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
  // A worker that cannot start or run says so in words; what failed goes to the log.
  w.onerror = function (e) {
    e.preventDefault();
    console.info('the test worker failed: ' + (e.message || e.type));
    $('#wsProgressText').textContent = t('Không thử được sông này.');
    self.stopTest();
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
    new: function () { self.set(blankRiver(), null, null, true); },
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
    self.set(riverOfLevel(Number(v)), null, null, true);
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
