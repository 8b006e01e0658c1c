// The world board (`World`): where it is, the player on it, and the outbox of finished
// games. Its store, kept apart from the progress record (the launcher's world.json, or local
// storage 'solvane-world' on plain hosting), holds the board's address as the player chose
// it, the player's id and secret on that board, the games waiting to be sent and what the
// board said of each. A player set aside (boards turned off, another board chosen) keeps its
// secret under `kept`, so "Forget me" can still remove it from its board. Nothing here runs until the player has joined a board: with boards off
// the page sends nothing anywhere. Every request is in the background and gives up after a
// few seconds; a board that is down is tried again later, further apart each time. Writes
// only through `stores.put`, so only the newest window of the game sends and stores.
// Knows no screen (the shell and the archive show what it says).
import { riverFromCode } from '../rules/rivers.js';
import { stores } from './stores.js';

// The board a page on plain web hosting uses without asking: a value of the deployment,
// set by whoever hosts the game beside a board (README, "A world board"); none in a release.
var HOSTED_BOARD = '';

var KEY = 'solvane-world';
var TIMEOUT_MS = 5000;
// Seconds before each new try at a board that did not answer; the last repeats.
var BACK_OFF = [2, 5, 15, 30, 60, 120];
var OUTBOX_MAX = 200;   // games waiting at most; the oldest go first when it is full
var KEPT_MAX = 400;     // what the board said, for the newest games

// ---------------------------------------------------------------------------------------
// The address rule, as the launcher holds it (launcher/args.cpp, board_fault); both are
// tested on one table (test/rules/fixtures/board-addresses.txt).

function ipv4(host) {
  var parts = host.split('.');
  if (parts.length !== 4) return null;
  for (var i = 0; i < 4; i++) {
    if (!/^[0-9]{1,3}$/.test(parts[i]) || (parts[i].length > 1 && parts[i][0] === '0')) return null;
    parts[i] = Number(parts[i]);
    if (parts[i] > 255) return null;
  }
  return parts;
}

// Loopback or private: where plain http stays on this machine or its own network.
function near(host) {
  if (host === 'localhost' || /\.localhost$/.test(host) || host === '[::1]') return true;
  if (/^\[f[cd][^\]]*\]$/.test(host)) return true;
  var p = ipv4(host);
  return !!p && (p[0] === 127 || p[0] === 10 || (p[0] === 172 && p[1] >= 16 && p[1] <= 31) || (p[0] === 192 && p[1] === 168));
}

// { base, origin } for an address the page may use, else { fault } with the reason as a
// text of the page (a key of the English table).
function address(url) {
  var m = /^(https?):\/\//i.exec(String(url));
  if (!m) return { fault: 'Địa chỉ bảng phải bắt đầu bằng https:// (hoặc http:// trên máy này hay mạng riêng).' };
  var scheme = m[1].toLowerCase(), rest = String(url).slice(m[0].length);
  var slash = rest.indexOf('/'), auth = slash < 0 ? rest : rest.slice(0, slash), path = slash < 0 ? '/' : rest.slice(slash);
  var host, port = '';
  var bad = { fault: 'Địa chỉ bảng này không đúng.' };
  if (auth[0] === '[') {
    var close = auth.indexOf(']');
    if (close < 2 || !/^[0-9A-Fa-f:.]+$/.test(auth.slice(1, close))) return bad;
    host = auth.slice(0, close + 1);
    var after = auth.slice(close + 1);
    if (after !== '' && after[0] !== ':') return bad;
    if (after !== '') port = after.slice(1) || '-';
  } else {
    var colon = auth.indexOf(':');
    host = colon < 0 ? auth : auth.slice(0, colon);
    if (colon >= 0) port = auth.slice(colon + 1) || '-';
    if (!/^[A-Za-z0-9.-]*$/.test(host)) return bad;
    host = host.toLowerCase();
  }
  if (host === '' || host[0] === '.' || host[host.length - 1] === '.') return bad;
  if (port !== '' && (!/^[0-9]{1,5}$/.test(port) || Number(port) < 1 || Number(port) > 65535)) return bad;
  if (!/^[A-Za-z0-9\/\-._~]*$/.test(path)) return bad;
  if (scheme === 'http' && !near(host)) return { fault: 'http:// chỉ dùng cho bảng trên máy này hay mạng riêng; hãy dùng https://.' };
  var n = port === '' ? 0 : Number(port);
  var plain = n === 0 || (scheme === 'https' && n === 443) || (scheme === 'http' && n === 80);
  var origin = scheme + '://' + host + (plain ? '' : ':' + n);
  return { base: origin + path + (path[path.length - 1] === '/' ? '' : '/'), origin: origin };
}

// ---------------------------------------------------------------------------------------
// What the board says, in the player's language: its refusals by their words (or how they
// start), and anything else as the board wrote it.

var SAYS = [
  ['name: empty', 'Hãy nhập một tên.'],
  ['name: longer than 24 characters', 'Tên dài quá 24 ký tự.'],
  ["name: only letters, digits, spaces, '-', '_' and '.'", 'Tên chỉ gồm chữ, số, dấu cách và các dấu - _ .'],
  ['name: already taken', 'Tên này đã có người dùng.'],
  ['name: not UTF-8 text', 'Tên này không đọc được.'],
  ['too many new players from this address', 'Quá nhiều người chơi mới từ địa chỉ này; hãy thử lại sau.'],
  ['a log that no real game could have written', 'Ván này không thể là một ván thật.'],
  ['this game was already claimed by another player', 'Ván này đã được một người chơi khác gửi.'],
  ['the same game as your claim', 'Bạn đã gửi ván này rồi.'],
  ['the game could not be replayed', 'Bảng không chơi lại được ván này.'],
  ['not a claim', 'Bảng không nhận ra đây là một ván.'],
  ['no player has that secret', 'Bảng không còn biết bạn nữa.'],
  ['code: ', 'Bảng không nhận mã sông này.'],
];

// [text, argument] for `t`.
function said(reason) {
  var r = String(reason || '');
  for (var i = 0; i < SAYS.length; i++) if (r.indexOf(SAYS[i][0]) === 0) return [SAYS[i][1]];
  return ['Bảng trả lời: {0}', r];
}

// ---------------------------------------------------------------------------------------
// The store

function fresh() { return { outbox: [], sent: {} }; }

// A player on a board as the store keeps one, or null.
function playerOf(p) {
  if (!p || typeof p.id !== 'string' || typeof p.secret !== 'string' || typeof p.name !== 'string' || typeof p.board !== 'string') return null;
  return { id: p.id, secret: p.secret, name: p.name, board: p.board };
}

function read(text) {
  var v;
  try { v = JSON.parse(text); } catch (e) { return fresh(); }
  if (!v || typeof v !== 'object' || Array.isArray(v)) return fresh();
  var s = fresh();
  if (typeof v.address === 'string') s.address = v.address;
  var p = playerOf(v.player);
  if (p) s.player = p;
  var kept = Array.isArray(v.kept) ? v.kept.map(playerOf).filter(Boolean) : [];
  if (kept.length) s.kept = kept;
  if (typeof v.joining === 'string') s.joining = v.joining;
  if (Array.isArray(v.outbox))
    s.outbox = v.outbox.filter(function (o) {
      return o && typeof o.key === 'string' && typeof o.board === 'string' && o.claim && typeof o.claim === 'object';
    }).slice(-OUTBOX_MAX);
  if (v.sent && typeof v.sent === 'object') {
    Object.keys(v.sent).forEach(function (k) {
      var o = v.sent[k];
      if (o && typeof o.status === 'string') s.sent[k] = o;
    });
  }
  return s;
}

// A claim's key: two 32-bit FNV-1a sums of its text, as the launcher names revisions.
function keyOf(claim) {
  var text = JSON.stringify(claim), out = '';
  [0x811c9dc5, 0x050c5d1f].forEach(function (h) {
    for (var i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
    out += ('0000000' + (h >>> 0).toString(16)).slice(-8);
  });
  return out;
}

// ---------------------------------------------------------------------------------------

class World {
  // `win` is the page's window (or a stand-in with fetch and timers); `onChange()` runs
  // whenever what the world says changed (a game sent, the board gone or back).
  constructor(win, onChange) {
    this.win = win;
    this.onChange = onChange || function () {};
    var text = '';
    if (typeof win.SOLVANE_WORLD === 'string') text = win.SOLVANE_WORLD;
    else { try { text = win.localStorage.getItem(KEY) || ''; } catch (e) { text = ''; } }
    this.s = read(text || '{}');
    this.offline = false;    // the board did not answer the last request
    this.tries = 0;          // failed tries in a row, for the back-off
    this.timer = null;
    this.sending = false;
    // The one board the page's policy lets it reach, fixed when the page loaded.
    this.reachable = this.base();
  }

  // The board's base address: the one given at start, or on plain hosting the host's, or
  // the player's choice; null for none (or one the address rule refuses).
  base() {
    var a = this.fixed() || this.s.address || '';
    var got = a ? address(a) : null;
    return got && got.base ? got.base : null;
  }

  // The address the player can't change here, or ''.
  fixed() {
    var w = this.win;
    if (typeof w.SOLVANE_BOARD_URL === 'string' && w.SOLVANE_BOARD_URL) return w.SOLVANE_BOARD_URL;
    return stores.shell(w) ? '' : HOSTED_BOARD;
  }

  // The player on the board in effect, or null: boards are on only with one.
  get player() {
    var p = this.s.player, b = this.base();
    return p && b && p.board === b ? p : null;
  }

  get on() { return this.player !== null; }
  get waiting() {
    var b = this.base();
    return this.s.outbox.filter(function (o) { return o.board === b; }).length;
  }
  get joining() { return this.s.joining || null; }

  store() {
    stores.put(this.win, 'world', KEY, JSON.stringify(this.s));
  }

  // One request to the board: resolves to { status, body } (body parsed, or null), or
  // rejects when no answer came within the time limit.
  // A request to another `base` carries no secret unless it is given (`secret`).
  ask(method, path, body, base, secret) {
    var w = this.win, b = base || this.base();
    var ctl = typeof w.AbortController === 'function' ? new w.AbortController() : null;
    var timer = w.setTimeout(function () { if (ctl) ctl.abort(); }, TIMEOUT_MS);
    var headers = {};
    var p = this.player;
    if (secret) headers.Authorization = 'Bearer ' + secret;
    else if (p && !base) headers.Authorization = 'Bearer ' + p.secret;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    return w.fetch(b + path, {
      method: method, headers: headers, body: body === undefined ? undefined : body,
      signal: ctl ? ctl.signal : undefined, credentials: 'omit', cache: 'no-store', referrerPolicy: 'no-referrer',
    }).then(function (res) {
      return res.text().then(function (t) {
        var v = null;
        try { v = t ? JSON.parse(t) : null; } catch (e) { v = null; }
        return { status: res.status, body: v, retry: Number(res.headers.get('Retry-After')) || 0 };
      });
    }).finally(function () { w.clearTimeout(timer); });
  }

  // Whether a page of this origin is itself served by a board (solvane-board --game): its
  // own origin is then its board, offered when the player turns boards on.
  own() {
    var w = this.win;
    if (stores.shell(w) || !w.location || !/^https?:$/.test(w.location.protocol)) return Promise.resolve(null);
    var here = new URL('./', w.location.href).href;
    var got = address(here);
    if (!got.base) return Promise.resolve(null);
    return this.ask('GET', 'v1/health', undefined, got.base).then(function (r) {
      return r.status === 200 && r.body && r.body.status === 'ok' ? got.base : null;
    }, function () { return null; });
  }

  // Makes a player named `name` on the board at `url` (the fixed one when there is one).
  // Resolves to { ok } or { fault: [text, arg] }, or { reload } when the page must load
  // again before it may reach a board it was not served for (the launcher's policy).
  join(name, url) {
    var self = this, a = this.fixed() || url, got = address(a);
    if (!got.base) return Promise.resolve({ fault: [got.fault] });
    if (stores.shell(this.win) && got.base !== this.reachable) {
      this.s.address = a;
      this.s.joining = name;
      this.store();
      return Promise.resolve({ reload: true });
    }
    delete this.s.joining;
    return this.ask('POST', 'v1/players', JSON.stringify({ name: name }), got.base).then(function (r) {
      if (r.status === 201 && r.body && typeof r.body.id === 'string' && typeof r.body.secret === 'string') {
        if (!self.fixed()) self.s.address = a;
        self.setAside(self.s.player);
        self.s.player = { id: r.body.id, secret: r.body.secret, name: r.body.name, board: got.base };
        self.offline = false;
        self.store();
        self.onChange();
        self.pump(0);
        return { ok: true };
      }
      self.store();
      return { fault: said(r.body && r.body.error) };
    }, function () {
      self.store();
      return { fault: ['Bảng không trả lời. Hãy thử lại sau.'] };
    });
  }

  // "Forget me on this board": the player is removed there, then here with every game
  // waiting for that board. Resolves to true once both are done, false when the board
  // did not answer (nothing here is forgotten then).
  // Players of the same board set aside earlier go too, each as far as the board answers
  // for it (one that does not stays kept).
  forget() {
    var self = this, p = this.player;
    if (!p) return Promise.resolve(true);
    var kept = (this.s.kept || []).filter(function (k) { return k.board === p.board; });
    return this.ask('DELETE', 'v1/players/me').then(function (r) {
      if (r.status !== 204 && r.status !== 401) return false;
      return Promise.all(kept.map(function (k) {
        return self.ask('DELETE', 'v1/players/me', undefined, k.board, k.secret).then(function (r2) {
          return r2.status === 204 || r2.status === 401 ? k : null;
        }, function () { return null; });
      })).then(function (gone) {
        var left = (self.s.kept || []).filter(function (k) { return gone.indexOf(k) < 0; });
        if (left.length) self.s.kept = left;
        else delete self.s.kept;
        self.drop(p.board);
        return true;
      });
    }, function () { return false; });
  }

  // Turns boards off here alone, leaving the player on the board; its secret is kept.
  off() {
    var p = this.player;
    if (!p) return;
    this.setAside(p);
    this.drop(p.board);
  }

  // Sets a player aside with its secret, once.
  setAside(p) {
    if (!p) return;
    var kept = this.s.kept || [];
    if (!kept.some(function (k) { return k.id === p.id && k.board === p.board; })) kept.push(p);
    this.s.kept = kept;
  }

  drop(board) {
    delete this.s.player;
    this.s.outbox = this.s.outbox.filter(function (o) { return o.board !== board; });
    this.s.sent = {};
    this.store();
    this.onChange();
  }

  // ------------------------------------------------------------------ the outbox

  // A finished game's claim: kept to be sent while boards are on (else nothing). Returns
  // its key, by which `state` tells what became of it.
  send(claim) {
    if (!this.on) return null;
    var key = keyOf(claim);
    if (!this.s.sent[key] && !this.s.outbox.some(function (o) { return o.key === key; })) {
      this.s.outbox.push({ key: key, board: this.player.board, claim: claim });
      if (this.s.outbox.length > OUTBOX_MAX) this.s.outbox.shift();
      this.store();
    }
    this.pump(0);
    return key;
  }

  // { status: 'waiting' | 'pending' | 'accepted' | 'refused', rank, reason } for a key.
  state(key) {
    if (!key) return null;
    var got = this.s.sent[key];
    if (got) return got;
    return this.s.outbox.some(function (o) { return o.key === key; }) ? { status: 'waiting' } : null;
  }

  // Sends the outbox in `seconds`, one game at a time, off the frame loop.
  pump(seconds) {
    var self = this, w = this.win;
    if (this.timer !== null || this.sending || !this.on || stores.held) return;
    this.timer = w.setTimeout(function () { self.timer = null; self.next(); }, seconds * 1000);
  }

  next() {
    var self = this, b = this.base();
    if (!this.on || stores.held) return;
    var item = this.s.outbox.find(function (o) { return o.board === b; });
    var check = item ? null : this.unsettled();
    if (!item && !check) return;
    this.sending = true;
    var asked = item ? this.ask('POST', 'v1/claims', JSON.stringify(item.claim))
      : this.ask('GET', 'v1/claims/' + encodeURIComponent(this.s.sent[check].id));
    asked.then(function (r) {
      self.sending = false;
      var key = item ? item.key : check;
      // A busy or broken board is tried again later; any other answer settles the game.
      if (r.status === 429 || r.status >= 500) return self.failed(r.retry);
      if (r.status === 401 && item) {
        self.drop(self.player.board);
        return;
      }
      self.back();
      if (item) self.s.outbox = self.s.outbox.filter(function (o) { return o !== item; });
      var v = r.body || {};
      var got = { status: 'refused', reason: v.error || v.reason || '' };
      if (r.status === 200 || r.status === 202) {
        got = { status: v.status, id: v.id };
        if (v.status === 'refused') got.reason = v.reason;
        if (v.status === 'accepted') got.boards = Array.isArray(v.boards) ? v.boards : [];
      }
      self.keep(key, got);
      if (got.status === 'accepted' && got.boards && got.boards.length) {
        return self.rank(key, got.boards[0]).then(function () { self.pump(0); });
      }
      self.pump(got.status === 'pending' ? 2 : 0);
    }, function () {
      self.sending = false;
      self.failed(0);
    });
  }

  // A sent game the board was still confirming, to ask about again.
  unsettled() {
    var sent = this.s.sent;
    return Object.keys(sent).find(function (k) { return sent[k].status === 'pending' && sent[k].id; }) || null;
  }

  rank(key, board) {
    var self = this;
    return this.ask('GET', 'v1/boards/' + board + '?limit=1&around=' + encodeURIComponent(this.player.id)).then(function (r) {
      var row = r.status === 200 && r.body && r.body.rows && r.body.rows.find(function (x) { return x.player === self.player.id; });
      if (row && self.s.sent[key]) { self.s.sent[key].rank = row.rank; self.s.sent[key].board = board; self.store(); self.onChange(); }
    }, function () {});
  }

  keep(key, got) {
    this.s.sent[key] = got;
    var keys = Object.keys(this.s.sent);
    for (var i = 0; i < keys.length - KEPT_MAX; i++) delete this.s.sent[keys[i]];
    this.store();
    this.onChange();
  }

  back() {
    var was = this.offline;
    this.offline = false;
    this.tries = 0;
    if (was) this.onChange();
  }

  failed(retry) {
    var was = this.offline;
    this.offline = true;
    var wait = Math.max(retry || 0, BACK_OFF[Math.min(this.tries, BACK_OFF.length - 1)]);
    this.tries++;
    if (!was) this.onChange();
    this.pump(wait);
  }

  // ------------------------------------------------------------------ reading the board

  // The rows of `board` ('daily/<date>', 'level/<n>'), top ten, and those around the player.
  table(board) {
    var self = this, p = this.player;
    var top = this.ask('GET', 'v1/boards/' + board + '?limit=10');
    var near = p ? this.ask('GET', 'v1/boards/' + board + '?limit=5&around=' + encodeURIComponent(p.id)) : Promise.resolve(null);
    return Promise.all([top, near.catch(function () { return null; })]).then(function (got) {
      self.back();
      var t = got[0], n = got[1];
      if (t.status === 404) return { rows: [], around: [], total: 0 };
      if (t.status !== 200 || !t.body || !Array.isArray(t.body.rows)) throw new Error('board');
      return {
        rows: t.body.rows, total: t.body.total,
        around: n && n.status === 200 && n.body && Array.isArray(n.body.rows) ? n.body.rows : [],
      };
    }, function (e) { self.failed(0); throw e; });
  }

  // Published rivers, newest first ('new') or most voted ('top'): resolves to those whose
  // code the rules' decoder takes, each { code, name, author, plays, votes, river }.
  rivers(sort) {
    var self = this;
    return this.ask('GET', 'v1/rivers?limit=50&sort=' + (sort === 'top' ? 'top' : 'new')).then(function (r) {
      if (r.status !== 200 || !r.body || !Array.isArray(r.body.rivers)) throw new Error('rivers');
      self.back();
      return r.body.rivers.filter(function (x) {
        return x && typeof x.code === 'string' && !riverFromCode(x.code).error;
      });
    }, function (e) { self.failed(0); throw e; });
  }

  // A vote for the river of `code`: resolves to the river as the board now counts it.
  vote(code) {
    return this.ask('POST', 'v1/rivers/' + encodeURIComponent(code) + '/vote', '{}').then(function (r) {
      if (r.status !== 200 || !r.body) throw new Error(r.body && r.body.error || 'vote');
      return r.body;
    });
  }

  // Publishes a river of the player's: resolves to { ok } or { fault: [text, arg] }.
  publish(code, name) {
    return this.ask('POST', 'v1/rivers', JSON.stringify({ code: code, name: name })).then(function (r) {
      return r.status === 200 || r.status === 201 ? { ok: true } : { fault: said(r.body && r.body.error) };
    }, function () { return { fault: ['Bảng không trả lời. Hãy thử lại sau.'] }; });
  }

  // A claim on the board, by its id: resolves to its text as the board keeps it.
  claim(id) {
    return this.ask('GET', 'v1/claims/' + encodeURIComponent(id)).then(function (r) {
      if (r.status !== 200 || !r.body || !r.body.claim) throw new Error('claim');
      return JSON.stringify(r.body.claim);
    });
  }
}

World.address = address;
World.said = said;
World.keyOf = keyOf;
World.read = read;
World.HOSTED_BOARD = HOSTED_BOARD;
export { World };
