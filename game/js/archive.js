// The screens of kept runs (`SV.Archive`): the watch screen and its way back, the result
// screen's "Watch", the level grid's buttons for a level's best run and its
// best results, the best-results screen, the daily river screen, and a run exported as a file
// or opened from one (file picker or drop). Keeps the run store (`SV.Runs`) and writes it
// after each result (a drawn river's best run too); reads the claims of claim.js, `SV.Replay`, `SV.t`, `SV.num` and
// `SV.level`. The shell hands it a host: the renderer and sound, `show`,
// the current screen and mode, and the calls that start and leave play; it never writes the
// progress record.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});

  var FILE_MAX = 32 << 20;   // the verifier's own input cap

  function today() { return SV.dateOf(Date.now()); }

  // Seconds as m:ss, the way the result screens write times.
  function clock(sec) {
    var s = Math.max(0, Math.round(sec)), m = Math.floor(s / 60), r = s % 60;
    return m + ':' + (r < 10 ? '0' : '') + r;
  }

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  // A run of a game that has just ended, worth the total its claim gives.
  function runOf(game) {
    var claim = SV.claimOf(game), r = SV.resultOf(game);
    return {
      claim: claim, score: SV.claimTotal(claim, r), points: r.diem, time: r.giay,
      date: today(), won: game.state === 'won', night: !!game.level.glow,
    };
  }

  class Archive {
    constructor(host) {
      this.host = host;
      this.runs = SV.Runs.load(root);
      this.replay = new SV.Replay(host.view, host.sound);
      this.last = null;       // the game just finished, for its result screen's Watch
      this.from = null;       // where the player was when watching began
      this.bestOf = 0;        // the level of the best-results screen
      var self = this, $ = function (s) { return document.querySelector(s); };
      this.$ = $;
      this.replay.bind(document, function () { self.leave(); }, function (r) { self.save(r); });
      $('#openFile').addEventListener('change', function (e) {
        var f = e.target.files && e.target.files[0];
        e.target.value = '';
        if (f) self.openFile(f);
      });
      root.addEventListener('dragover', function (e) { e.preventDefault(); });
      root.addEventListener('drop', function (e) {
        e.preventDefault();
        var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
        if (f && !host.playing()) self.openFile(f);
      });
      root.addEventListener('solvane:stored', function (e) {
        var d = e.detail || {};
        if (d.store === 'runs' && !d.ok) self.note(SV.t('Không lưu được các ván đã chơi.'));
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
        openFile: function () { $('#openFile').click(); },
      };
    }

    store() {
      if (!SV.Runs.store(root, this.runs)) this.note(SV.t('Không lưu được các ván đã chơi.'));
    }

    note(text) {
      var n = this.$('#note');
      n.textContent = text;
      n.hidden = false;
      clearTimeout(this.noteTimer);
      this.noteTimer = setTimeout(function () { n.hidden = true; }, 5000);
    }

    // ------------------------------------------------------------------ results

    // A level game has ended: it can be watched from its result screen; a win that set the
    // level's best score (`before`: the record's entry before it, if any) is kept. Returns the run.
    level(game, before) {
      this.last = runOf(game);
      if (this.last.won) {
        SV.Runs.won(this.runs, this.last, before);
        this.store();
      }
      return this.last;
    }

    // A drawn river's game has ended, won or lost: it can be watched from its result screen,
    // and is kept as its river's best run when it beats the one kept. Returns the run.
    river(game) {
      this.last = runOf(game);
      if (SV.Runs.river(this.runs, this.last)) this.store();
      return this.last;
    }

    // The kept best run of the drawn river whose code is `code`, if any.
    riverBest(code) { return this.runs.rivers[code] || null; }

    // A daily game has ended: its result goes to the day's table. Returns the result
    // screen's title, text and rows.
    daily(game) {
      this.last = runOf(game);
      var score = this.last.score;
      this.last.date = this.day;
      var rank = SV.Runs.daily(this.runs, this.last);
      this.store();
      return {
        title: 'Sông hôm nay',
        text: rank >= 0 ? SV.t('Hạng {0} hôm nay.', rank + 1) : SV.t('Chưa vào mười ván hay nhất hôm nay.'),
        rows: [['Điểm', score], ['Chơi liền', SV.Runs.streak(this.runs, this.day)]],
      };
    }

    // An endless game has ended: it can be watched from its result screen.
    endless(game) {
      this.last = runOf(game);
      return this.last;
    }

    // The result screen's watch line: a button for the game just finished.
    result() {
      this.$('#resWatch').hidden = !this.last;
    }

    // ------------------------------------------------------------------ watching

    watch(run) {
      if (!run) return;
      var h = this.host, c = run.claim, lv = SV.claimLevel(c);
      // A file dropped while watching replaces the run watched; Back still returns to where
      // the player was before the first.
      if (!this.from) {
        this.from = { screen: h.screen() };
        h.enterWatch();
      }
      this.replay.open(run);
      // A drawn river's name is its maker's own text, shown as written.
      this.replay.title(function () {
        var name = c.river !== undefined ? SV.t('Xem lại sông: {0}', lv.name || SV.t('Sông không tên'))
          : c.mode === 'endless' ? SV.t('Xem lại Vô tận: {0}', SV.t(lv.name))
            : SV.t('Xem lại: {0}. {1}', c.level + 1, SV.t(lv.name));
        return name + ' · ' + SV.num(run.score);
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

    // Keys on the watch screen: Escape goes back, Space pauses, digits pick the speed.
    key(k) {
      if (k === 'escape' || k === 'p') this.leave();
      else if (k === ' ') this.replay.toggle();
      else if (k === '1' || k === '2' || k === '4') this.replay.setSpeed(Number(k));
    }

    // ------------------------------------------------------------------ files

    save(run) {
      if (!run) return;
      var url = URL.createObjectURL(new Blob([SV.Runs.exported(run)], { type: 'application/json' }));
      var a = el('a');
      a.href = url;
      a.download = SV.Runs.fileName(run);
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
      var got = SV.openClaim(text);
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

    refuse(got) {
      this.note(got.fault === 2 ? SV.t('Ván trong tệp này không thể là một ván thật.')
        : SV.t('Tệp này không phải một ván Solvane ({0}).', got.field));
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
        b.setAttribute('aria-label', SV.t(text));
        b.title = SV.t(text);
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
      var $ = this.$, lv = SV.level(i), best = this.runs.best[i], wins = this.runs.wins[i] || [];
      $('#bestLevel').textContent = (i + 1) + '. ' + SV.t(lv.name);
      var dl = $('#bestStats');
      dl.textContent = '';
      var top = best || wins.reduce(function (a, w) { return !a || w.score > a.score ? w : a; }, null);
      if (top) {
        [['Điểm', SV.num(top.score)], ['Thời gian', clock(top.time)], ['Ngày', top.date]].forEach(function (r) {
          dl.append(el('dt', SV.t(r[0])), el('dd', r[1]));
        });
      }
      $('#bestNone').hidden = !!best;
      $('#bestWatch').hidden = !best;
      $('#bestSave').hidden = !best;
      var list = $('#bestWins');
      list.textContent = '';
      wins.forEach(function (w) {
        var li = el('li');
        li.append(el('span', w.date), el('b', SV.num(w.score)), el('span', clock(w.time)));
        list.append(li);
      });
      this.host.show('best');
    }

    // ------------------------------------------------------------------ the daily river

    todays() {
      return this.runs.days[today()] || { top: [] };
    }

    showDaily() {
      var $ = this.$, date = today(), d = SV.daily(date), lv = SV.level(d.level), day = this.todays();
      $('#dailyRiver').textContent = SV.t('{0}: màn {1}, {2}', date, d.level + 1, SV.t(lv.name));
      var n = SV.Runs.streak(this.runs, date);
      $('#dailyStreak').textContent = n ? SV.t('Chơi {0} ngày liền', n) : '';
      var list = $('#dailyTop');
      list.textContent = '';
      day.top.forEach(function (r) {
        var li = el('li');
        li.append(el('b', SV.num(r.score)), el('span', clock(r.time)), el('span', r.won ? SV.t('Qua màn') : ''));
        list.append(li);
      });
      $('#dailyNone').hidden = day.top.length > 0;
      $('#dailyWatch').hidden = !day.run;
      $('#dailySave').hidden = !day.run;
      this.host.show('daily');
    }

    // Today's river: its date is fixed when play starts, so a game across midnight counts
    // for the day it began.
    playDaily() {
      this.day = today();
      this.host.playDaily(SV.daily(this.day));
    }
  }

  Archive.clock = clock;
  SV.Archive = Archive;
})(typeof window !== 'undefined' ? window : globalThis);
