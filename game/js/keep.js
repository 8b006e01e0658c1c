// The river store: the player's drawn rivers, kept across launches apart from the progress
// record. In the launcher it starts from the page global SOLVANE_RIVERS and writes through
// the shell's message `{ rivers: text }`, whose answer comes back as the window event
// 'solvane:stored' ({ store: 'rivers', ok, cause }); in plain hosting it lives in local
// storage under 'solvane-rivers'. Holds river codes only (rivers.js reads and writes them);
// never touches the screens.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});
  var KEY = 'solvane-rivers', VERSION = 1;

  // Entries { code, at }: a code this version cannot open is dropped on reading, never shown.
  function read(text) {
    var list = [];
    try {
      var o = JSON.parse(text);
      if (o && o.version === VERSION && Array.isArray(o.rivers)) list = o.rivers;
    } catch (e) { /* not JSON: an empty store */ }
    return list.filter(function (r) {
      return r && typeof r.code === 'string' && !SV.riverFromCode(r.code).error;
    }).slice(0, SV.RIVER_MAX).map(function (r) { return { code: r.code, at: Number(r.at) || 0 }; });
  }

  function Keep(win) {
    this.win = win;
    var text = '';
    if (typeof win.SOLVANE_RIVERS === 'string') text = win.SOLVANE_RIVERS;
    else if (!SV.stores.shell(win)) {
      try { text = win.localStorage.getItem(KEY) || ''; } catch (e) { text = ''; }
    }
    this.list = read(text);
    this.waiting = [];
    var self = this;
    // The shell sends only the newest of writes that queue behind one in flight, so an
    // answer tells every write still waiting how the store now stands.
    win.addEventListener('solvane:stored', function (e) {
      var d = e.detail || {};
      if (d.store !== 'rivers') return;
      var list = self.waiting;
      self.waiting = [];
      list.forEach(function (done) { done(!!d.ok, d.cause); });
    });
  }

  // Why a write failed, as the player reads it; keys of the English table.
  SV.KEEP_CAUSES = { full: 'Ổ đĩa đã đầy', readonly: 'Thư mục dữ liệu chỉ cho đọc' };

  Keep.prototype.text = function () {
    return JSON.stringify({ version: VERSION, rivers: this.list });
  };

  // Writes the whole list; `done(ok, cause)` hears whether the store took it.
  Keep.prototype.write = function (done) {
    done = done || function () {};
    var r = SV.stores.put(this.win, 'rivers', KEY, this.text());
    if (r) done(r.ok, r.cause);
    else this.waiting.push(done);
  };

  // Saves `code` in place of entry `at` (or as a new first entry); false when the store is full.
  Keep.prototype.put = function (code, at, done) {
    var entry = { code: code, at: Date.now() };
    if (at !== null && at !== undefined && this.list[at]) this.list[at] = entry;
    else if (this.list.length >= SV.RIVER_MAX) return false;
    else this.list.unshift(entry);
    this.write(done);
    return true;
  };

  Keep.prototype.remove = function (at, done) {
    this.list.splice(at, 1);
    this.write(done);
  };

  SV.Keep = Keep;
  SV.readKeep = read;
})(typeof window !== 'undefined' ? window : globalThis);
