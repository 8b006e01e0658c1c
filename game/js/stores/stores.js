// The page's stores (the progress record, the played runs, the drawn rivers, the world board's
// player and outbox): their one table, and the one way each store's text is read, written and
// answered. The table is the launcher's (launcher/store.cpp), handed over by its bootstrap as
// SOLVANE_STORES; on plain hosting, with no launcher, it is the same rows, kept here. A store's
// text comes from the global its shell set, else local storage; a write goes to the shell's
// message handler (the launcher's bootstrap or an app shell), whose answer comes later as the
// `solvane:stored` event, or to local storage, answered at once; every answer reaches the
// listeners of its store by name, and nothing else hears it. One window writes at a time:
// every window of the game in one browser says on a broadcast channel that it has opened; a
// window that hears a newer one holds every write from then on, since two windows writing
// whole records would undo each other's progress, and tells its shell, which says so and
// offers to load the page again. A window in another browser profile hears no channel: there
// the launcher refuses a write based on a record older than the stored one (cause 'stale'),
// and the window is held alike. Knows no store's contents and no screen.

// The rows of plain hosting, equal to the launcher's (a test holds them so): the store's
// name (its endpoint and its key in a message), its file in the data folder, its
// local-storage key, the largest text it takes in UTF-8 bytes, and the global that hands its
// text to the page. `title` is the page's own column: the store as the player knows it.
var DEFAULTS = [
  { name: 'save', file: 'save.json', key: 'solvane', limit: 64 << 10, global: 'SOLVANE_SAVE', title: 'Tiến độ' },
  { name: 'runs', file: 'runs.json', key: 'solvane-runs', limit: 1 << 20, global: 'SOLVANE_RUNS', title: 'Các ván đã lưu' },
  { name: 'rivers', file: 'rivers.json', key: 'solvane-rivers', limit: 256 << 10, global: 'SOLVANE_RIVERS', title: 'Các dòng sông đã vẽ' },
  { name: 'world', file: 'world.json', key: 'solvane-world', limit: 1 << 20, global: 'SOLVANE_WORLD', title: 'Bảng thế giới' },
];
// The columns the launcher's table has.
var COLUMNS = ['name', 'file', 'key', 'limit', 'global'];

function sound(r) {
  return !!r && typeof r.name === 'string' && typeof r.file === 'string' && typeof r.key === 'string' && r.key !== ''
    && typeof r.global === 'string' && r.global !== '' && Number.isSafeInteger(r.limit) && r.limit > 0;
}

// Each store of the page, its launcher's columns from the row `handed` names it by when that
// row is sound, else this page's own.
function build(handed) {
  var rows = Array.isArray(handed) ? handed : [];
  return Object.freeze(DEFAULTS.map(function (d) {
    var got = rows.find(function (r) { return r && r.name === d.name; });
    var row = Object.assign({}, d);
    if (sound(got)) COLUMNS.forEach(function (c) { row[c] = got[c]; });
    return Object.freeze(row);
  }));
}

var TABLE = build(globalThis.SOLVANE_STORES);

function row(name) {
  var r = TABLE.find(function (s) { return s.name === name; });
  if (!r) throw new Error('no store named ' + name);
  return r;
}

// The shell's message handler, or null on plain hosting.
function shell(win) {
  var h = null;
  try { h = win.webkit.messageHandlers.solvane || null; } catch (e) { h = null; }
  return h && typeof h.postMessage === 'function' ? h : null;
}

// ---------------------------------------------------------------- reading

function isRecord(text) {
  try {
    var v = JSON.parse(text);
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  } catch (e) {
    return false;
  }
}

// Never over an earlier damaged text: a second one gets the time in its key.
function keepDamaged(storage, key, text) {
  try {
    var had = storage.getItem(key);
    if (had === text) return;
    storage.setItem(had === null ? key : key + '-' + Date.now(), text);
  } catch (e) { /* storage refused: nothing more can be kept */ }
}

// Store `name`'s text as the page starts: the one its shell handed over in the row's global;
// else, with a shell, "{}" (the shell keeps the store, and the page never wrote local storage
// under it); else local storage's under the row's key, "{}" for none or storage that refuses.
// A local-storage text that is no JSON object is first kept under "<key>-damaged", since the
// store's next write goes over it (a launcher sets its own damaged files aside).
function read(win, name) {
  var r = row(name), handed = win[r.global];
  if (typeof handed === 'string' && handed !== '') return handed;
  if (shell(win)) return '{}';
  var text;
  try { text = win.localStorage.getItem(r.key); } catch (e) { return '{}'; }
  if (typeof text !== 'string' || text === '') return '{}';
  if (!isRecord(text)) keepDamaged(win.localStorage, r.key + '-damaged', text);
  return text;
}

// What the launcher's reading of the stores healed, in the table's order: { store: row, how },
// how 'restored' (a damaged file set aside, its backup in its place) or 'afresh' (set aside
// with no sound backup).
function healed(win) {
  var said = win.SOLVANE_HEALED || {};
  return TABLE.filter(function (r) { return said[r.name] === 'restored' || said[r.name] === 'afresh'; })
    .map(function (r) { return { store: r, how: said[r.name] }; });
}

// ---------------------------------------------------------------- answers

var held = false, onHeld = null, why = null;
// Each window's listeners by store, and the windows whose 'solvane:stored' is heard.
var hearers = new WeakMap();

function listeners(win) {
  var got = hearers.get(win);
  if (got) return got;
  got = {};
  hearers.set(win, got);
  if (typeof win.addEventListener === 'function')
    win.addEventListener('solvane:stored', function (e) { answer(win, e.detail); });
  return got;
}

// How a write went, { store, ok, cause, revision }, to that store's listeners; an answer of
// no store of the table, or with no verdict, is no answer. A write refused as 'stale' holds
// the window, whichever store it was.
function answer(win, d) {
  if (!d || typeof d.ok !== 'boolean' || !TABLE.some(function (r) { return r.name === d.store; })) return;
  var told = { store: d.store, ok: d.ok, cause: d.ok ? null : d.cause || 'other', revision: d.revision || null };
  (listeners(win)[d.store] || []).slice().forEach(function (fn) { fn(told); });
  if (told.cause === 'stale') hold('stale');
}

// `fn(answer)` hears every answer of store `name` from now on; the function returned stops it.
function hear(win, name, fn) {
  var all = listeners(win), list = all[row(name).name] || (all[name] = []);
  list.push(fn);
  return function () {
    var at = list.indexOf(fn);
    if (at >= 0) list.splice(at, 1);
  };
}

// ---------------------------------------------------------------- writing

// The size of `text` in UTF-8 bytes, as a shell receives it (a lone surrogate becomes U+FFFD,
// three bytes).
function bytes(text) {
  for (var i = 0, n = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) { n++; i++; }
  }
  return n;
}

// Whether `text` is past `limit` bytes; a text of few enough characters is judged by its
// length alone.
function over(text, limit) {
  return text.length * 3 > limit && bytes(text) > limit;
}

// Writes store `name`'s text whole, or not at all: refused at once past the row's limit
// ('large') or while another window plays ('elsewhere'); else to the shell, whose answer comes
// as the event, or to local storage, answered at once ('full' when it has no room).
function write(win, name, text) {
  var r = row(name);
  listeners(win);
  var said = function (ok, cause) { answer(win, { store: r.name, ok: ok, cause: cause }); };
  if (held) return said(false, 'elsewhere');
  if (over(text, r.limit)) return said(false, 'large');
  var h = shell(win);
  if (h) {
    var m = {};
    m[r.name] = text;
    try { h.postMessage(m); } catch (e) { said(false, 'other'); }
    return;
  }
  try {
    win.localStorage.setItem(r.key, text);
  } catch (e) {
    return said(false, e && e.name === 'QuotaExceededError' ? 'full' : 'other');
  }
  said(true);
}

// ---------------------------------------------------------------- one window

function hold(reason) {
  if (held) return;
  held = true;
  why = reason;
  if (onHeld) onHeld(reason);
}

// Says this window has opened; `then(why)` runs once, when a newer window of the game opens
// ('newer') or a write was refused as older than what another window stored ('stale'), or at
// once if that happened already. Without a broadcast channel only the refused write holds.
function solo(win, then) {
  listeners(win);
  onHeld = then;
  if (held) { then(why); return; }
  if (typeof win.BroadcastChannel !== 'function') return;
  var ch;
  try { ch = new win.BroadcastChannel('solvane-window'); } catch (e) { return; }
  ch.onmessage = function (e) {
    if (e.data && e.data.opened === true) hold('newer');
  };
  ch.postMessage({ opened: true });
}

export const stores = {
  DEFAULTS: DEFAULTS,
  COLUMNS: COLUMNS,
  TABLE: TABLE,
  row: row,
  shell: shell,
  read: read,
  healed: healed,
  hear: hear,
  bytes: bytes,
  over: over,
  write: write,
  solo: solo,
  get held() { return held; },
};
