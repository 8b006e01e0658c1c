// The river store: the player's drawn rivers, kept across launches apart from the progress
// record. In the launcher it starts from the page global SOLVANE_RIVERS and writes through
// the shell's message `{ rivers: text }`, whose answer comes back as the window event
// 'solvane:stored' ({ store: 'rivers', ok, cause }); in plain hosting it lives in local
// storage under 'solvane-rivers'. Holds river codes only (rivers.js reads and writes them),
// and beside them, untouched, any entry this version cannot open; never touches the screens.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});
  var KEY = 'solvane-rivers', VERSION = 1;
  // The launcher's rivers endpoint takes at most 256 KiB; fifty codes need a fraction of it.
  var BUDGET = 192 << 10;

  function bytes(text) { return new TextEncoder().encode(text).length; }

  function sound(r) {
    return r && typeof r.code === 'string' && !SV.riverFromCode(r.code).error;
  }

  // { rivers, aside }: entries { code, at } this version opens (at most RIVER_MAX), and every
  // other entry as it was written, kept aside. The aside ones are written back with the store,
  // so a later version, or a player by hand, can still take them up; they are never shown.
  function read(text) {
    var o = null;
    try { o = JSON.parse(text); } catch (e) { /* not JSON: an empty store */ }
    if (!o || o.version !== VERSION || !Array.isArray(o.rivers)) return { rivers: [], aside: [] };
    var rivers = [], aside = Array.isArray(o.aside) ? o.aside.slice() : [];
    o.rivers.forEach(function (r) {
      if (!sound(r)) aside.push(r);
      else if (rivers.length < SV.RIVER_MAX) rivers.push({ code: r.code, at: Number(r.at) || 0 });
    });
    return { rivers: rivers, aside: aside };
  }

  function Keep(win) {
    this.win = win;
    var text = '';
    if (typeof win.SOLVANE_RIVERS === 'string') text = win.SOLVANE_RIVERS;
    else if (!SV.stores.shell(win)) {
      try { text = win.localStorage.getItem(KEY) || ''; } catch (e) { text = ''; }
    }
    var got = read(text);
    this.list = got.rivers;
    this.aside = got.aside;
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

  // The store's text; entries kept aside go, oldest first, only where they would not fit.
  Keep.prototype.text = function () {
    var o = { version: VERSION, rivers: this.list }, out = JSON.stringify(o);
    if (!this.aside.length) return out;
    o.aside = this.aside;
    out = JSON.stringify(o);
    while (bytes(out) > BUDGET && this.aside.length) {
      this.aside.shift();
      out = JSON.stringify(this.aside.length ? o : { version: VERSION, rivers: this.list });
    }
    return out;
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
  SV.KEEP_BUDGET = BUDGET;
})(typeof window !== 'undefined' ? window : globalThis);
