// Solvane rules: rivers a player designs. Holds the course design rules that every level keeps
// (the course tests hold the 40 levels to them, the workshop marks where a drawn river breaks
// them), builds a playable level from a river's description with the same courses, crossing
// step and bridges as the catalogue, and packs a description into a short versioned code.
// Never touches the page; runs under node, gjs and jsc.
import { LEVELS, PER_NIGHT, level, maps, tuneOf, weave } from './levels.js';
import { H, Path, W, clamp, dai } from './path.js';

// ---------------------------------------------------------------- design rules
// Room round the boat, room to the whirlpool, the heads-up band, room between passes.
var BOAT = 90, POOL = 150, BAND = 60, GAP = 60, APART = 120, ENTRY = 150;
// Whole length of a river's courses, per night: [least, most] for one course and for
// several. The course tests keep this table equal to the span of the catalogue's own.
export const RIVER_LENGTH = [
  { one: [2940, 4868], many: [3044, 5044] },
  { one: [3306, 5240], many: [4424, 4548] },
  { one: [3712, 4704], many: [4132, 5186] },
  { one: [2820, 4756], many: [3692, 5108] },
];
// Each rule's text, shown next to its marker; the key of the English table.
var TEXT = {
  start: 'Sông phải bắt đầu ngoài bảng',
  enter: 'Sông phải chảy vào bảng',
  leave: 'Sông không được ra khỏi bảng',
  band: 'Sông chạm dải trên cùng',
  boat: 'Sông quá gần thuyền',
  pool: 'Xoáy nước quá gần thuyền',
  crowd: 'Hai đoạn sông quá sát nhau',
  bridge: 'Chỗ giao nhau không có cầu',
  short: 'Sông quá ngắn cho đêm này',
  long: 'Sông quá dài cho đêm này',
};
export { TEXT as RIVER_RULES };

function inBoard(x, y) { return x >= 0 && x <= W && y >= 0 && y <= H; }
function here(p, j) { return [Math.round(p.xs[j]), Math.round(p.ys[j])]; }
function entry(p) { var k = 0; while (k < p.n && !inBoard(p.xs[k], p.ys[k])) k++; return k; }

// Every proper crossing of two sample segments, found apart from the crossing step (which
// takes five-step chords): all segments against all through a grid, one course against
// itself or two courses. Each with its place, both distances along and the sine between.
function crossings(A, B) {
  var same = A === B, cell = 8, grid = new Map(), found = [];
  function cellsOf(P, j) {
    var out = [];
    var x0 = Math.min(P.xs[j], P.xs[j + 1]), x1 = Math.max(P.xs[j], P.xs[j + 1]);
    var y0 = Math.min(P.ys[j], P.ys[j + 1]), y1 = Math.max(P.ys[j], P.ys[j + 1]);
    for (var gx = Math.floor(x0 / cell); gx <= Math.floor(x1 / cell); gx++) {
      for (var gy = Math.floor(y0 / cell); gy <= Math.floor(y1 / cell); gy++) out.push(gx * 65536 + gy);
    }
    return out;
  }
  for (var j = 0; j + 1 < B.n; j++) {
    var ks = cellsOf(B, j);
    for (var q = 0; q < ks.length; q++) {
      var list = grid.get(ks[q]);
      if (list) list.push(j); else grid.set(ks[q], [j]);
    }
  }
  for (var i = 0; i + 1 < A.n; i++) {
    var px = A.xs[i], py = A.ys[i], rx = A.xs[i + 1] - px, ry = A.ys[i + 1] - py;
    // Two segments that cross share a cell of both boxes; one met in several cells counts once.
    var seen = new Set(), mine = cellsOf(A, i);
    for (var c = 0; c < mine.length; c++) {
      var near = grid.get(mine[c]) || [];
      for (var m = 0; m < near.length; m++) {
        var k = near[m];
        if ((same && k <= i + 1) || seen.has(k)) continue;
        seen.add(k);
        var qx = B.xs[k], qy = B.ys[k], sx = B.xs[k + 1] - qx, sy = B.ys[k + 1] - qy, den = rx * sy - ry * sx;
        if (den === 0) continue;
        var t = ((qx - px) * sy - (qy - py) * sx) / den, u = ((qx - px) * ry - (qy - py) * rx) / den;
        if (t < 0 || t >= 1 || u < 0 || u >= 1) continue;
        var s = 2 * i + 2 * t, v = 2 * k + 2 * u, a = A.at(s), b = B.at(v);
        found.push({ x: a.x, y: a.y, s: s, v: v, sin: Math.abs(a.tx * b.ty - a.ty * b.tx) });
      }
    }
  }
  return found;
}

// All crossings of a river, each naming its two courses.
function allCrossings(paths) {
  var out = [];
  for (var a = 0; a < paths.length; a++) {
    for (var b = a; b < paths.length; b++) {
      var found = crossings(paths[a], paths[b]);
      for (var i = 0; i < found.length; i++) { found[i].a = a; found[i].b = b; out.push(found[i]); }
    }
  }
  return out;
}

// Pairs of samples on different passes that come closer than GAP, centre to centre.
// Samples of one course count as different passes once they are APART along it; samples
// near a crossing are left out, where closeness is the crossing's nature.
function crowded(paths, cross) {
  var near = cross.map(function (c) { return { x: c.x, y: c.y, r: GAP / Math.max(c.sin, 0.3) + 4 }; });
  function nearCrossing(x, y) {
    for (var k = 0; k < near.length; k++) if (dai(x - near[k].x, y - near[k].y) < near[k].r) return true;
    return false;
  }
  var grid = new Map(), bad = [];
  function key(gx, gy) { return gx * 65536 + gy; }
  paths.forEach(function (p, c) {
    for (var i = 0; i < p.n; i++) {
      if (!inBoard(p.xs[i], p.ys[i])) continue;
      var k = key(Math.floor(p.xs[i] / GAP), Math.floor(p.ys[i] / GAP)), list = grid.get(k);
      if (list) list.push([c, i]); else grid.set(k, [[c, i]]);
    }
  });
  paths.forEach(function (p, c) {
    for (var i = 0; i < p.n; i++) {
      var x = p.xs[i], y = p.ys[i];
      if (!inBoard(x, y)) continue;
      var gx = Math.floor(x / GAP), gy = Math.floor(y / GAP);
      for (var dx = -1; dx <= 1; dx++) {
        for (var dy = -1; dy <= 1; dy++) {
          var list = grid.get(key(gx + dx, gy + dy)) || [];
          for (var m = 0; m < list.length; m++) {
            var d = list[m][0], j = list[m][1];
            if (d < c || (d === c && j - i <= APART / 2)) continue;
            var q = paths[d], dist = dai(q.xs[j] - x, q.ys[j] - y);
            if (dist >= GAP || nearCrossing(x, y) || nearCrossing(q.xs[j], q.ys[j])) continue;
            bad.push({ course: [c, d], s: [2 * i, 2 * j], at: [Math.round((x + q.xs[j]) / 2), Math.round((y + q.ys[j]) / 2)], dist: dist });
          }
        }
      }
    }
  });
  return bad;
}

// Every rule a river breaks, each once per course (or pair of courses) at its worst place:
// { rule, text, course, at: [x, y] on the board, and what was measured }. `night` is 1..4.
function riverRules(paths, shooter, night) {
  var out = [], bx = shooter[0], by = shooter[1];
  function broke(rule, course, at, extra) {
    var r = { rule: rule, text: TEXT[rule], course: course, at: at };
    for (var k in extra || {}) r[k] = extra[k];
    out.push(r);
  }
  paths.forEach(function (p, c) {
    var k = entry(p), j;
    if (inBoard(p.xs[0], p.ys[0])) broke('start', c, here(p, 0));
    if (k >= p.n) broke('enter', c, [Math.round(clamp(p.end.x, 0, W)), Math.round(clamp(p.end.y, 0, H))]);
    for (j = k; j < p.n; j++) if (!inBoard(p.xs[j], p.ys[j])) break;
    if (j < p.n) broke('leave', c, [Math.round(clamp(p.xs[j], 0, W)), Math.round(clamp(p.ys[j], 0, H))], { s: 2 * j });
    if (k < p.n) {
      var worst = -1;
      for (j = k; j < p.n; j++) {
        if (p.ys[j] < BAND && dai(p.xs[j] - p.xs[k], p.ys[j] - p.ys[k]) >= ENTRY && (worst < 0 || p.ys[j] < p.ys[worst])) worst = j;
      }
      if (worst >= 0) broke('band', c, here(p, worst), { s: 2 * worst, y: p.ys[worst] });
    }
    var close = 0, d = Infinity;
    for (j = 0; j < p.n; j++) {
      var dj = dai(p.xs[j] - bx, p.ys[j] - by);
      if (dj < d) { d = dj; close = j; }
    }
    if (d < BOAT) broke('boat', c, here(p, close), { dist: d });
    var w = dai(p.end.x - bx, p.end.y - by);
    if (w < POOL) broke('pool', c, [Math.round(p.end.x), Math.round(p.end.y)], { dist: w });
  });
  var cross = allCrossings(paths), tight = crowded(paths, cross), seen = {};
  tight.sort(function (a, b) { return a.dist - b.dist; });
  tight.forEach(function (t) {
    var pair = t.course.join();
    if (seen[pair]) return;
    seen[pair] = true;
    broke('crowd', t.course[0], t.at, { other: t.course[1], dist: t.dist, pairs: tight.length });
  });
  cross.forEach(function (x) {
    if (!paths[x.a].covered(x.s) && !paths[x.b].covered(x.v)) broke('bridge', x.a, [Math.round(x.x), Math.round(x.y)]);
  });
  var len = 0, longest = 0;
  paths.forEach(function (p, c) { len += p.len; if (p.len > paths[longest].len) longest = c; });
  var span = RIVER_LENGTH[night - 1][paths.length > 1 ? 'many' : 'one'], mid = paths[longest].at(paths[longest].len / 2);
  if (len < span[0] || len > span[1]) {
    broke(len < span[0] ? 'short' : 'long', longest, [Math.round(mid.x), Math.round(mid.y)], { len: len, span: span });
  }
  return out;
}

export { riverRules };
export { allCrossings as riverCrossings };
export function riverCrowded(paths) { return crowded(paths, allCrossings(paths)); }

// ---------------------------------------------------------------- descriptions
// A river: { name, night 1..4, pace 0..9 (the night's speed row), colors, target, sky,
// theme, boat: [x, y], courses: one to three lists of [x, y] control points }. Every number
// is a whole tenth of a unit, so a river packs exactly and builds the same on every engine.
var THEMES = ['night', 'harvest', 'jade', 'dusk', 'mist'];
var LIMIT = {
  courses: [1, 3], points: [2, 120], x: [-200, 1480], y: [-200, 920],
  boatX: [60, W - 60], boatY: [60, H - 40], colors: [3, 6], target: [500, 20000],
  night: [1, 4], pace: [0, 9], sky: [0, 3], name: 40,
};
export { LIMIT as RIVER_LIMIT };
export { THEMES as RIVER_THEMES };
export const RIVER_MAX = 50;

// A surrogate without its partner: a name holding one has no UTF-8 form.
var LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;

function tenth(v) { return Math.round(v * 10) / 10; }
function within(v, r) { return typeof v === 'number' && v >= r[0] && v <= r[1] && tenth(v) === v; }
function whole(v, r) { return Number.isInteger(v) && v >= r[0] && v <= r[1]; }

// Null for a river that can be built and played (rules aside), else what is wrong with it.
function riverFault(d) {
  if (!d || typeof d !== 'object') return 'not a river';
  if (typeof d.name !== 'string' || d.name.length > LIMIT.name || LONE.test(d.name)) return 'name';
  if (!whole(d.night, LIMIT.night) || !whole(d.pace, LIMIT.pace) || !whole(d.colors, LIMIT.colors)) return 'tune';
  if (!whole(d.target, LIMIT.target) || !whole(d.sky, LIMIT.sky) || THEMES.indexOf(d.theme) < 0) return 'tune';
  if (!Array.isArray(d.boat) || d.boat.length !== 2 || !within(d.boat[0], LIMIT.boatX) || !within(d.boat[1], LIMIT.boatY)) return 'boat';
  if (!Array.isArray(d.courses) || d.courses.length < LIMIT.courses[0] || d.courses.length > LIMIT.courses[1]) return 'courses';
  for (var c = 0; c < d.courses.length; c++) {
    var pts = d.courses[c];
    if (!Array.isArray(pts) || pts.length < LIMIT.points[0] || pts.length > LIMIT.points[1]) return 'points';
    for (var i = 0; i < pts.length; i++) {
      if (!Array.isArray(pts[i]) || pts[i].length !== 2 || !within(pts[i][0], LIMIT.x) || !within(pts[i][1], LIMIT.y)) return 'points';
      // Two equal neighbours make a course with no direction there.
      if (i && pts[i][0] === pts[i - 1][0] && pts[i][1] === pts[i - 1][1]) return 'points';
    }
  }
  return null;
}
export { riverFault };

// A starting river: one course in from the left, round the boat.
export function blankRiver() {
  return {
    name: '', night: 1, pace: 0, colors: 4, target: 1600, sky: 0, theme: 'jade', boat: [640, 392],
    courses: [[[-40, 130], [400, 110], [900, 120], [1170, 300], [1100, 560], [700, 640], [330, 590], [230, 420]]],
  };
}

// A copy of catalogue level i to edit: its courses, boat, night, tune and scene.
export function riverOfLevel(i) {
  var map = maps[i], lv = level(i);
  return {
    name: '', night: lv.night, pace: i % PER_NIGHT, colors: lv.colors, target: lv.target, sky: 0,
    theme: map.theme, boat: [tenth(map.shooter[0]), tenth(map.shooter[1])],
    courses: map.paths.map(function (c) {
      var pts = [];
      c.pts.forEach(function (p) {
        var q = [tenth(p[0]), tenth(p[1])], last = pts[pts.length - 1];
        if (!last || last[0] !== q[0] || last[1] !== q[1]) pts.push(q);
      });
      return pts;
    }),
  };
}

// The river's courses with every crossing bridged (on the earlier pass).
export function riverPaths(d) {
  var paths = d.courses.map(function (pts) { return new Path(pts); });
  weave(paths, [0]);
  return paths;
}

// A level record of the shape `level` gives, for `Game`, `Bot` and the renderer.
// Its index lies past the catalogue and follows from the river's code, so a scene baked
// for one river is never taken for another's; its code names it in a claim.
export function riverLevel(d, paths) {
  var t = tuneOf(d.night - 1, d.pace, d.courses.length);
  return {
    index: LEVELS + (hash(pack(d)) % 1000000), custom: true, code: riverCode(d), map: -1, night: d.night, glow: t.glow,
    name: d.name, theme: d.theme, shooter: d.boat.slice(), paths: paths || riverPaths(d),
    speed: t.speed, colors: d.colors, target: d.target, start: t.start, run: t.run, sky: d.sky,
  };
}

// ---------------------------------------------------------------- river codes
// "SVR1-" and the river packed into bytes, base64url. The bytes open with the format
// version and close with a 32-bit check, so a damaged code is refused, not misread.
var VERSION = 1, PREFIX = 'SVR', ABC = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
// Coordinates as tenths offset to stay positive in 16 bits.
var OFF = 2000;
export { VERSION as RIVER_VERSION };

function hash(bytes) {
  var h = 0x811C9DC5;
  for (var i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
  return h >>> 0;
}

function utf8(s) {
  var out = [];
  for (var i = 0; i < s.length; i++) {
    var c = s.codePointAt(i);
    if (c > 0xFFFF) i++;
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xC0 | c >> 6, 0x80 | c & 63);
    else if (c < 0x10000) out.push(0xE0 | c >> 12, 0x80 | c >> 6 & 63, 0x80 | c & 63);
    else out.push(0xF0 | c >> 18, 0x80 | c >> 12 & 63, 0x80 | c >> 6 & 63, 0x80 | c & 63);
  }
  return out;
}

// The text of UTF-8 bytes, or null when they are not UTF-8: a code point past U+10FFFF
// would make String.fromCodePoint throw, and a surrogate is no character at all.
function unutf8(b) {
  var s = '';
  for (var i = 0; i < b.length;) {
    var c = b[i++], n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0 || i + n > b.length) return null;
    c &= [0x7F, 0x1F, 0x0F, 0x07][n];
    for (var k = 0; k < n; k++) {
      if ((b[i] & 0xC0) !== 0x80) return null;
      c = c << 6 | b[i++] & 63;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return null;
    s += String.fromCodePoint(c);
  }
  return s;
}

function pack(d) {
  var b = [VERSION, d.night, d.pace, d.colors, d.sky, THEMES.indexOf(d.theme)];
  function u16(v) { b.push(v >> 8 & 255, v & 255); }
  function xy(p) { u16(Math.round(p[0] * 10) + OFF); u16(Math.round(p[1] * 10) + OFF); }
  u16(d.target);
  xy(d.boat);
  b.push(d.courses.length);
  d.courses.forEach(function (pts) { b.push(pts.length); pts.forEach(xy); });
  var name = utf8(d.name);
  b.push(name.length);
  return b.concat(name);
}

function toText(b) {
  var s = '';
  for (var i = 0; i < b.length; i += 3) {
    var n = b[i] << 16 | (b[i + 1] || 0) << 8 | (b[i + 2] || 0);
    s += ABC[n >> 18 & 63] + ABC[n >> 12 & 63];
    if (i + 1 < b.length) s += ABC[n >> 6 & 63];
    if (i + 2 < b.length) s += ABC[n & 63];
  }
  return s;
}

function fromText(s) {
  var b = [], acc = 0, bits = 0;
  for (var i = 0; i < s.length; i++) {
    var v = ABC.indexOf(s[i]);
    if (v < 0) return null;
    acc = (acc << 6 | v) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) { bits -= 8; b.push(acc >> bits & 255); }
  }
  return b;
}

export function riverCode(d) {
  var b = pack(d), h = hash(b);
  return PREFIX + VERSION + '-' + toText(b.concat([h >>> 24, h >> 16 & 255, h >> 8 & 255, h & 255]));
}

// { river } for a code this version can read and build, else { error } naming why not:
// 'foreign' (not a river code), 'newer' (a later format), 'damaged', 'invalid'.
export function riverFromCode(text) {
  if (typeof text !== 'string') return { error: 'foreign' };
  var m = /^SVR(\d+)-([A-Za-z0-9_-]+)$/.exec(text.replace(/\s+/g, ''));
  if (!m) return { error: 'foreign' };
  if (Number(m[1]) !== VERSION) return { error: Number(m[1]) > VERSION ? 'newer' : 'foreign' };
  var b = fromText(m[2]);
  if (!b || b.length < 12) return { error: 'damaged' };
  var body = b.slice(0, -4), t = b.slice(-4), h = hash(body);
  if ((t[0] << 24 | t[1] << 16 | t[2] << 8 | t[3]) >>> 0 !== h || body[0] !== VERSION) return { error: 'damaged' };
  var at = 6;
  function u8() { return body[at++]; }
  function u16() { var v = body[at] << 8 | body[at + 1]; at += 2; return v; }
  function xy() { var x = u16(), y = u16(); return [(x - OFF) / 10, (y - OFF) / 10]; }
  var d = { name: '', night: body[1], pace: body[2], colors: body[3], sky: body[4], theme: THEMES[body[5]] };
  d.target = u16();
  d.boat = xy();
  var n = u8();
  d.courses = [];
  for (var c = 0; c < n && at < body.length; c++) {
    var pts = [], k = u8();
    for (var i = 0; i < k && at + 4 <= body.length; i++) pts.push(xy());
    d.courses.push(pts);
  }
  var len = u8();
  if (at + len !== body.length) return { error: 'damaged' };
  d.name = unutf8(body.slice(at));
  if (d.name === null) return { error: 'damaged' };
  if (riverFault(d)) return { error: 'invalid' };
  // Only a code that packs back to itself is taken, so no two codes name one river.
  if (riverCode(d) !== m[0]) return { error: 'damaged' };
  return { river: d };
}

// A river file: JSON that names its format and version and carries the code.
var FILE = 'solvane-river';
export function riverFile(d) {
  return JSON.stringify({ format: FILE, version: VERSION, name: d.name, code: riverCode(d) }, null, 1) + '\n';
}
export function riverFromFile(text) {
  var o;
  try { o = JSON.parse(text); } catch (e) { return { error: 'foreign' }; }
  if (!o || o.format !== FILE || !Number.isInteger(o.version)) return { error: 'foreign' };
  if (o.version > VERSION) return { error: 'newer' };
  if (o.version !== VERSION || typeof o.code !== 'string') return { error: 'foreign' };
  return riverFromCode(o.code);
}
// ---------------------------------------------------------------- codes as players pass them on
// The seed a river's game is played on when its code names none: the code's own hash, so
// that every player of one code meets the same lanterns.
export function riverSeed(code) { return hash(utf8(String(code))); }

// A code as players pass it on: anywhere inside other text (a chat line, a link), perhaps
// broken over lines, perhaps followed by ".N", the seed (0 ≤ N < 2^32) its game is played on.
var FOUND = /SVR\d+-[A-Za-z0-9_-]+/g, MORE = /^[ \t]*\r?\n\s*([A-Za-z0-9_-]+)/, SEED = /^\.(\d{1,10})(?![\d])/;

// { river, code, seed } for the first code in `text` that opens, its seed the one it named
// or else its own; { error } of the first code found when none opens ('foreign' when the
// text holds none). A code broken over lines is taken whole when the whole one opens.
export function riverFromText(text) {
  text = String(text);
  var m, first = null;
  FOUND.lastIndex = 0;
  while ((m = FOUND.exec(text))) {
    var parts = [m[0]], ends = [FOUND.lastIndex], rest, more;
    while ((more = MORE.exec(rest = text.slice(ends[ends.length - 1])))) {
      parts.push(parts[parts.length - 1] + more[1]);
      ends.push(ends[ends.length - 1] + more[0].length);
    }
    for (var k = parts.length - 1; k >= 0; k--) {
      var got = riverFromCode(parts[k]);
      if (got.error) { if (!first && k === 0) first = got; continue; }
      var named = SEED.exec(text.slice(ends[k])), seed = named ? Number(named[1]) : NaN;
      return { river: got.river, code: parts[k], seed: seed < 4294967296 ? seed : riverSeed(parts[k]) };
    }
  }
  return first || { error: 'foreign' };
}

// What the player reads for each refusal; keys of the English table.
export const RIVER_ERRORS = {
  foreign: 'Đây không phải mã sông Solvane',
  newer: 'Mã này của một bản Solvane mới hơn',
  damaged: 'Mã sông bị hỏng hoặc thiếu',
  invalid: 'Sông trong mã này không hợp lệ',
};
