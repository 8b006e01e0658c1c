// The river store: the player's drawn rivers and the rivers opened from others' codes, kept
// across launches apart from the progress record. In the launcher it starts from the page global SOLVANE_RIVERS and writes through
// the shell's message `{ rivers: text }`, whose answer comes back as the window event
// 'solvane:stored' ({ store: 'rivers', ok, cause }); in plain hosting it lives in local
// storage under 'solvane-rivers'. Holds river codes only (rivers.js reads and writes them),
// and beside them, untouched, any entry this version cannot open; never touches the screens.
import { RIVER_MAX, riverFromCode } from '../rules/rivers.js';
import { stores } from './stores.js';

var KEY = 'solvane-rivers', VERSION = 1;
var OTHERS = 50;     // rivers from others kept; the oldest opened gives way
// The launcher's rivers endpoint takes at most 256 KiB; fifty codes need a fraction of it.
var BUDGET = 192 << 10;

function bytes(text) { return new TextEncoder().encode(text).length; }

function sound(r) {
  return r && typeof r.code === 'string' && !riverFromCode(r.code).error;
}

// { rivers, others, aside }: the player's own entries { code, at } this version opens (at
// most RIVER_MAX), the rivers opened from others' codes and files { code, seed, at } (at most
// OTHERS, newest first), and every other entry as it was written, kept aside. The aside ones
// are written back with the store, so a later version, or a player by hand, can still take
// them up; they are never shown.
function read(text) {
  var o = null;
  try { o = JSON.parse(text); } catch (e) { /* not JSON: an empty store */ }
  if (!o || o.version !== VERSION || !Array.isArray(o.rivers)) return { rivers: [], others: [], aside: [] };
  var rivers = [], others = [], aside = Array.isArray(o.aside) ? o.aside.slice() : [];
  o.rivers.forEach(function (r) {
    if (!sound(r)) aside.push(r);
    else if (rivers.length < RIVER_MAX) rivers.push({ code: r.code, at: Number(r.at) || 0 });
  });
  (Array.isArray(o.others) ? o.others : []).forEach(function (r) {
    if (!sound(r) || !seed(r.seed)) aside.push(r);
    else if (others.length < OTHERS) others.push({ code: r.code, seed: r.seed, at: Number(r.at) || 0 });
  });
  return { rivers: rivers, others: others, aside: aside };
}

function seed(v) { return Number.isInteger(v) && v >= 0 && v < 4294967296; }

function Keep(win) {
  this.win = win;
  var text = '';
  if (typeof win.SOLVANE_RIVERS === 'string') text = win.SOLVANE_RIVERS;
  else if (!stores.shell(win)) {
    try { text = win.localStorage.getItem(KEY) || ''; } catch (e) { text = ''; }
  }
  var got = read(text);
  this.list = got.rivers;
  this.others = got.others;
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
export const KEEP_CAUSES = { full: 'Ổ đĩa đã đầy', readonly: 'Thư mục dữ liệu chỉ cho đọc' };

// The store's text; entries kept aside go, oldest first, only where they would not fit.
// Rivers from others are written only once there are some.
Keep.prototype.text = function () {
  var o = { version: VERSION, rivers: this.list };
  if (this.others.length) o.others = this.others;
  var out = JSON.stringify(o);
  if (!this.aside.length) return out;
  o.aside = this.aside;
  out = JSON.stringify(o);
  while (bytes(out) > BUDGET && this.aside.length) {
    this.aside.shift();
    if (!this.aside.length) delete o.aside;
    out = JSON.stringify(o);
  }
  return out;
};

// Writes the whole list; `done(ok, cause)` hears whether the store took it.
Keep.prototype.write = function (done) {
  done = done || function () {};
  var r = stores.put(this.win, 'rivers', KEY, this.text());
  if (r) done(r.ok, r.cause);
  else this.waiting.push(done);
};

// Saves `code` in place of entry `at` (or as a new first entry); false when the store is full.
Keep.prototype.put = function (code, at, done) {
  var entry = { code: code, at: Date.now() };
  if (at !== null && at !== undefined && this.list[at]) this.list[at] = entry;
  else if (this.list.length >= RIVER_MAX) return false;
  else this.list.unshift(entry);
  this.write(done);
  return true;
};

Keep.prototype.remove = function (at, done) {
  this.list.splice(at, 1);
  this.write(done);
};

// Keeps a river opened from someone else's code or file, with the seed its code named (or
// its own), as the newest of the others; one the player keeps as their own is not listed
// again. With OTHERS kept, the one opened longest ago gives way.
Keep.prototype.other = function (code, seed, done) {
  if (this.list.some(function (r) { return r.code === code; })) return;
  this.others = this.others.filter(function (r) { return r.code !== code; });
  this.others.unshift({ code: code, seed: seed, at: Date.now() });
  this.others.length = Math.min(this.others.length, OTHERS);
  this.write(done);
};

Keep.prototype.removeOther = function (at, done) {
  this.others.splice(at, 1);
  this.write(done);
};

export { Keep };
export { read as readKeep };
export { BUDGET as KEEP_BUDGET };
export { OTHERS as KEEP_OTHERS };
