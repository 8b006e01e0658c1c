// The kept runs (`Archive`): the run store (`Runs`), written after each result (a finished
// game's changes to it are `ending`'s, which the shell hands it: `ended`); a run watched
// through `Replay` and the way back from it; the result screen's "Watch"; the level grid's
// buttons for a level's best run and its best results; today's river started with its date
// fixed; a run exported as a file or opened from one (file picker or drop); and the page's
// short notes. The screens that show kept runs (best.js, daily.js, watch.js) read it. The
// shell hands it a host: the renderer and sound, `show`, the current screen, whether a game
// is live, the calls that enter and leave watching and start the daily river, and `send`,
// which hands a finished level, daily or drawn river game to the world board; it never
// writes the progress record.
import { claimWords, daily, dateOf, openClaim } from '../rules/claim.js';
import { t } from '../texts/i18n.js';
import { Replay } from './replay.js';
import { Runs } from '../stores/runs.js';
import { stores } from '../stores/stores.js';
import { el } from './dom.js';

var FILE_MAX = 32 << 20;   // the verifier's own input cap

function today() { return dateOf(Date.now()); }

// Seconds as m:ss, the way the screens of kept runs write times.
export function clock(sec) {
  var s = Math.max(0, Math.round(sec)), m = Math.floor(s / 60), r = s % 60;
  return m + ':' + (r < 10 ? '0' : '') + r;
}

class Archive {
  constructor(host) {
    this.host = host;
    this.runs = Runs.load(globalThis);
    this.replay = new Replay(host.view, host.sound);
    this.last = null;       // the game just finished, for its result screen's Watch
    this.from = null;       // where the player was when watching began
    this.$ = function (s) { return document.querySelector(s); };
    var self = this, $ = this.$;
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
    // The acts of buttons on others' screens: the result screen's Watch, the grid's file.
    this.acts = {
      watch: function () { self.watch(self.last); },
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
    var h = this.host;
    // A file dropped while watching replaces the run watched; Back still returns to where
    // the player was before the first.
    if (!this.from) {
      this.from = { screen: h.screen() };
      h.enterWatch();
    }
    this.replay.open(run);
    h.show('watch');
  }

  leave() {
    if (!this.from) return;
    var back = this.from.screen;
    this.from = null;
    this.replay.close();
    this.host.leaveWatch(back);
  }

  get watching() { return this.from !== null && this.replay.game ? this.replay : null; }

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

  // ------------------------------------------------------------------ the daily river

  // Today's river: its date is fixed when play starts, so a game across midnight counts
  // for the day it began.
  playDaily() {
    this.day = today();
    this.host.playDaily(daily(this.day));
  }
}

export { Archive };
