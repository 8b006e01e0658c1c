// The screens of kept runs (`Archive`): the watch screen and its way back, the result
// screen's "Watch" and daily "Copy my result", the level grid's buttons for a level's best run
// and its best results, the best-results screen, the daily river screen (its number, the
// countdown to the next, the day's counted game, its share text and the day's tries), and a run
// exported as a file or opened from one (file picker or drop). Keeps the run store (`Runs`)
// and writes it after each result; a finished game's changes to the store are `ending`'s,
// which the shell hands it (`ended`). The shell hands it a host: the
// renderer and sound, `show`, the current screen and mode, and the calls that start and leave
// play, `gentle`, whether the gentle river is on, `table`, which fills a screen's world
// table, `state`, what the world board said of a run, and `send`, which hands a finished
// level, daily or drawn river game to the world board; it never writes the progress record.
import { claimLevel, claimWords, daily, dailyNumber, dateOf, dayNumber, openClaim } from '../rules/claim.js';
import { lang, num, t } from '../texts/i18n.js';
import { level } from '../rules/levels.js';
import { Replay } from './replay.js';
import { riverFromCode } from '../rules/rivers.js';
import { Runs } from '../stores/runs.js';
import { stores } from '../stores/stores.js';
import { el } from './dom.js';

var FILE_MAX = 32 << 20;   // the verifier's own input cap

var DAY_MS = 86400000;

function today() { return dateOf(Date.now()); }

// Seconds as m:ss, the way the result screens write times.
function clock(sec) {
  var s = Math.max(0, Math.round(sec)), m = Math.floor(s / 60), r = s % 60;
  return m + ':' + (r < 10 ? '0' : '') + r;
}

// What the keys and the pad's presses do on the watch screen: a speed, or a named act.
var WATCH_KEYS = {
  escape: 'back', p: 'back', ' ': 'toggle', arrowleft: 'back5', arrowright: 'on5', n: 'burst', 1: 1, 2: 2, 4: 4,
};
var WATCH_PRESSES = {
  b: 'back', a: 'toggle', start: 'toggle', lb: 'back5', left: 'back5', rb: 'on5', right: 'on5', y: 'burst', x: 'speed',
};

class Archive {
  constructor(host) {
    this.host = host;
    this.runs = Runs.load(globalThis);
    this.replay = new Replay(host.view, host.sound);
    this.last = null;       // the game just finished, for its result screen's Watch
    this.from = null;       // where the player was when watching began
    this.bestOf = 0;        // the level of the best-results screen
    var self = this, $ = function (s) { return document.querySelector(s); };
    // Its screens' records for the router: their ways back, and the watch screen's keys and
    // presses, all its own (B, Escape and P leave it).
    this.screens = {
      best: { back: 'levels' },
      daily: { back: 'menu' },
      watch: {
        key: function (k) { return self.key(k); },
        pad: function (k) { self.key(k, true); return true; },
      },
    };
    this.$ = $;
    this.replay.bind(document, function () { self.leave(); }, function (r) { self.save(r); });
    $('#openFile').addEventListener('change', function (e) {
      var f = e.target.files && e.target.files[0];
      e.target.value = '';
      if (f) self.openFile(f);
    });
    globalThis.addEventListener('dragover', function (e) { e.preventDefault(); });
    globalThis.addEventListener('drop', function (e) {
      e.preventDefault();
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f && !host.playing()) self.openFile(f);
    });
    stores.hear(globalThis, 'runs', function (d) {
      if (!d.ok) self.note(t('Không lưu được các ván đã chơi.'));
    });
    this.acts = {
      watch: function () { self.watch(self.last); },
      watchBest: function (v) { self.watch(self.runs.best[v === undefined ? self.bestOf : v]); },
      saveBest: function () { self.save(self.runs.best[self.bestOf]); },
      best: function (v) { self.showBest(Number(v)); },
      daily: function () { self.showDaily(); },
      dailyPlay: function () { self.playDaily(); },
      watchDaily: function () { self.watch(self.todays().run); },
      saveDaily: function () { self.save(self.todays().run); },
      shareDaily: function () { self.share(); },
      openFile: function () { $('#openFile').click(); },
    };
  }

  store() {
    Runs.store(globalThis, this.runs);
  }

  // Shows `text` for `ms` milliseconds (5 s unless told).
  note(text, ms) {
    var n = this.$('#note');
    n.textContent = text;
    n.hidden = false;
    clearTimeout(this.noteTimer);
    this.noteTimer = setTimeout(function () { n.hidden = true; }, ms || 5000);
  }

  // ------------------------------------------------------------------ results

  // A game has ended (`ending`'s `out`): it can be watched from its result screen, the run
  // store becomes the one after it, stored when it changed, and the game is handed to the
  // world board unless it was an endless one. The share button is for the day's counted game.
  ended(out) {
    this.last = out.run;
    this.runs = out.runs;
    if (out.keep) this.store();
    if (out.send) this.host.send(this.last);
    this.$('#resWatch').hidden = false;
    this.$('#resShare').hidden = !out.share;
  }

  // The kept best run of the drawn river whose code is `code`, if any.
  riverBest(code) { return this.runs.rivers[code] || null; }

  // ------------------------------------------------------------------ watching

  watch(run) {
    if (!run) return;
    var h = this.host, c = run.claim, lv = claimLevel(c);
    // A file dropped while watching replaces the run watched; Back still returns to where
    // the player was before the first.
    if (!this.from) {
      this.from = { screen: h.screen() };
      h.enterWatch();
    }
    this.replay.open(run);
    // A drawn river's name is its maker's own text, shown as written.
    this.replay.title(function () {
      var name = c.river !== undefined ? t('Xem lại sông: {0}', lv.name || t('Sông không tên'))
        : c.mode === 'endless' ? t('Xem lại Vô tận: {0}', t(lv.name))
          : t('Xem lại: {0}. {1}', c.level + 1, t(lv.name));
      return name + ' · ' + num(run.score) + (c.mode === 'gentle' ? ' · ' + t('Sông hiền') : '');
    });
    h.show('watch');
    this.replay.show();
  }

  leave() {
    if (!this.from) return;
    var back = this.from.screen;
    this.from = null;
    this.replay.close();
    this.host.leaveWatch(back);
  }

  get watching() { return this.from !== null && this.replay.game ? this.replay : null; }

  // A key (its lower-case name) or, with `pad`, a pad's press on the watch screen: what it
  // does there, from WATCH_KEYS or WATCH_PRESSES. Returns whether it did anything.
  key(k, pad) {
    var what = (pad ? WATCH_PRESSES : WATCH_KEYS)[k], r = this.replay;
    if (!what) return false;
    if (what === 'back') this.leave();
    else if (what === 'toggle') r.toggle();
    else if (what === 'back5') r.skip(-Replay.SKIP);
    else if (what === 'on5') r.skip(Replay.SKIP);
    else if (what === 'burst') r.nextBurst();
    else if (what === 'speed') r.nextSpeed();
    else r.setSpeed(what);
    return true;
  }

  // ------------------------------------------------------------------ files

  save(run) {
    if (!run) return;
    var url = URL.createObjectURL(new Blob([Runs.exported(run)], { type: 'application/json' }));
    var a = el('a');
    a.href = url;
    a.download = Runs.fileName(run);
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  }

  openFile(file) {
    var self = this;
    if (file.size > FILE_MAX) { this.refuse({ fault: 3, field: 'input' }); return; }
    file.text().then(function (text) { self.openText(text); }, function () { self.refuse({ fault: 3, field: 'input' }); });
  }

  // Opens a claim's text to watch it; a text that is not a real game changes nothing, and
  // one that fails even so is told as a file that is not a game, never thrown.
  openText(text) {
    var got = openClaim(text);
    if (got.fault) { this.refuse(got); return got; }
    var r = got.result;
    try {
      this.watch({ claim: got.claim, score: got.total, points: r.diem, time: r.giay, date: today(), won: r.thang, night: false });
    } catch (e) {
      got = { fault: 4, field: 'replay' };
      this.refuse(got);
    }
    return got;
  }

  // The player reads what is wrong in words; the field at fault goes to the log.
  refuse(got) {
    if (got.field) console.info('not a game file: ' + got.field);
    this.note(t(claimWords(got)));
  }

  // ------------------------------------------------------------------ the level grid

  // What a level's grid cell carries beside its own button: buttons for its best run and
  // its best results, when it has them.
  gridButtons(i) {
    var out = [];
    function mini(label, cls, act, text) {
      var b = el('button', label, 'mini ' + cls);
      b.type = 'button';
      b.dataset.act = act;
      b.dataset.v = String(i);
      b.setAttribute('aria-label', t(text));
      b.title = t(text);
      out.push(b);
    }
    if (this.runs.best[i]) mini('▶', 'watchBest', 'watchBest', 'Xem ván hay nhất');
    if (this.runs.best[i] || this.runs.wins[i]) mini('★', 'bestOf', 'best', 'Kết quả tốt nhất');
    if (!out.length) return [];
    var box = el('span', undefined, 'minis');
    box.append.apply(box, out);
    return [box];
  }

  showBest(i) {
    this.bestOf = i;
    var $ = this.$, lv = level(i), best = this.runs.best[i], wins = this.runs.wins[i] || [];
    $('#bestLevel').textContent = (i + 1) + '. ' + t(lv.name);
    var dl = $('#bestStats');
    dl.textContent = '';
    var top = best || wins.reduce(function (a, w) { return !a || w.score > a.score ? w : a; }, null);
    if (top) {
      var gentle = top.gentle === true || (top.claim !== undefined && top.claim.mode === 'gentle');
      [['Điểm', num(top.score) + (gentle ? ' · ' + t('Sông hiền') : '')], ['Thời gian', clock(top.time)], ['Ngày', top.date]].forEach(function (r) {
        dl.append(el('dt', t(r[0])), el('dd', r[1]));
      });
    }
    this.host.table('best', i);
    $('#bestState').textContent = best ? this.host.state(best) : '';
    $('#bestNone').hidden = !!best;
    $('#bestWatch').hidden = !best;
    $('#bestSave').hidden = !best;
    var list = $('#bestWins');
    list.textContent = '';
    wins.forEach(function (w) {
      var li = el('li');
      li.append(el('span', w.date), el('b', num(w.score)), el('span', clock(w.time) + (w.gentle ? ' · ' + t('Sông hiền') : '')));
      list.append(li);
    });
    this.host.show('best');
  }

  // ------------------------------------------------------------------ the daily river

  todays() {
    return this.runs.days[today()] || { top: [] };
  }

  showDaily() {
    this.dailyShown = null;
    this.dailyTick();
    this.host.show('daily');
    var self = this;
    clearInterval(this.dailyTimer);
    this.dailyTimer = setInterval(function () {
      if (self.$('[data-screen="daily"]').hidden) clearInterval(self.dailyTimer);
      else self.dailyTick();
    }, 1000);
  }

  // Writes the daily screen: all of it when the date (or the language) changed since it was
  // last written, else only the countdown to the next river.
  dailyTick() {
    var $ = this.$, now = Date.now(), date = dateOf(now);
    var left = Math.max(0, Math.ceil(((dayNumber(date) + 1) * DAY_MS - now) / 1000));
    var h = Math.floor(left / 3600), m = Math.floor(left / 60) % 60, sec = left % 60;
    $('#dailyNext').textContent = t('Sông mới sau {0}', h + ':' + (m < 10 ? '0' : '') + m + ':' + (sec < 10 ? '0' : '') + sec);
    if (this.dailyShown === date + lang) return;
    this.dailyShown = date + lang;
    this.host.table('daily', date);
    var d = daily(date), day = this.todays();
    $('#dailyRiver').textContent = '#' + dailyNumber(date) + ' · ' + date;
    // The river's name is part of its code, shown as written.
    $('#dailyName').textContent = riverFromCode(d.river).river.name;
    var n = Runs.streak(this.runs, date);
    $('#dailyStreak').textContent = n ? t('Chơi {0} ngày liền', n) : '';
    var first = day.first;
    $('#dailyFirst').textContent = first
      ? t('Ván tính điểm hôm nay: {0} điểm, {1}.', first.score, clock(first.time))
      : t('Ván đầu tiên bạn chơi xong hôm nay sẽ được tính.');
    $('[data-screen="daily"] [data-act="dailyPlay"]').textContent = t(first ? 'Chơi luyện tập' : 'Chơi');
    $('#dailyGentle').hidden = !this.host.gentle();
    $('#dailyState').textContent = day.run ? this.host.state(day.run) : '';
    $('#dailyShareBox').hidden = !(first && day.run);
    if (first && day.run) $('#dailyShare').value = shareText(day.run);
    var list = $('#dailyTop');
    list.textContent = '';
    day.top.forEach(function (r) {
      var li = el('li');
      li.append(el('b', num(r.score)), el('span', clock(r.time)), el('span', r.won ? t('Qua màn') : ''));
      list.append(li);
    });
    $('#dailyNone').hidden = day.top.length > 0;
    $('#dailyWatch').hidden = !day.run;
    $('#dailySave').hidden = !day.run;
  }

  // Today's river: its date is fixed when play starts, so a game across midnight counts
  // for the day it began.
  playDaily() {
    this.day = today();
    this.host.playDaily(daily(this.day));
  }

  // Copies the share text of today's counted game; where the page may not write the
  // clipboard, the text is selected for the player to copy.
  share() {
    var run = this.todays().run, self = this;
    if (!run) return;
    var text = shareText(run), box = this.$('#dailyShare');
    box.value = text;
    function byHand() {
      var shown = !self.$('[data-screen="daily"]').hidden;
      if (shown) { box.focus(); box.select(); }
      var done = false;
      try { done = document.execCommand('copy'); } catch (e) { /* refused */ }
      self.note(t(done ? 'Đã chép kết quả.' : 'Không chép được: hãy chọn và chép đoạn chữ.'));
    }
    var clip = globalThis.navigator && globalThis.navigator.clipboard;
    if (!clip || !clip.writeText) { byHand(); return; }
    clip.writeText(text).then(function () { self.note(t('Đã chép kết quả.')); }, byHand);
  }
}

// The text a player copies to share a daily game: its number and date, won or not, the total
// and time, and ten lanterns lit as far as the game got towards its target (all for a win),
// nothing that shows the river itself.
function shareText(run) {
  var date = run.claim.daily, target = claimLevel(run.claim).target;
  var lit = run.won ? 10 : Math.min(9, Math.floor(10 * run.points / target)), row = '';
  for (var i = 0; i < 10; i++) row += i < lit ? '●' : '○';
  return t('Sông hôm nay #{0} · {1}', dailyNumber(date), date) + '\n'
    + (run.won ? '✓ ' : '✗ ') + num(run.score) + ' · ' + clock(run.time) + '\n' + row;
}

Archive.clock = clock;
Archive.shareText = shareText;
export { Archive };
