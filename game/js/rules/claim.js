// Solvane claims: the one form a finished game is kept, shared and confirmed in
// ({ level, seed, log, last, sky }, or for a drawn river `river`, its code, in place of
// `level`; an endless game's names its `mode`, a daily game's its `daily` date and, after the
// day's first, `practice`); its check (`checkClaim`, which tools/verify runs too, so the
// page refuses exactly the files the verifier would, and `openClaim` for a file); the claim
// of a game (`claimOf`); the total a player sees (`claimTotal`); a claim played again
// step by step (`Rerun`); and the daily river (`daily`), a river drawn and tried for
// each UTC date from its own `rng` stream. Never touches the page; loads under any engine.
import { LEVELS, NIGHTS, WIND, endlessLevel, level as levelAt, levelSky, timeBonus, tuneOf } from './levels.js';
import { GOC, H, Path, W, rng } from './path.js';
import { RIVER_LENGTH, RIVER_LIMIT, RIVER_THEMES, riverCode, riverFault, riverFromCode, riverLevel, riverPaths, riverRules } from './rivers.js';
import { Bot } from './bot.js';
import { DT, Game } from './game.js';
import { phatLai } from './check.js';

// Two hours of play: the longest game a claim may describe.
export const LAST_MAX = 864000;

function whole(v) { return Number.isSafeInteger(v); }

// The verifier's words for each refusal of `riverFromCode`.
var RIVER_FAULT = {
  foreign: 'not a river code', newer: 'a river code of a later version',
  damaged: 'a damaged river code', invalid: 'a river code whose river is not valid',
};

// The modes a claim may name; a claim without one is a level's or a drawn river's.
var MODES = ['endless'];

// Every field a claim is made of; whatever else a claim's text holds is never read.
export const CLAIM_FIELDS = ['mode', 'level', 'river', 'seed', 'log', 'last', 'sky', 'daily', 'practice'];
// The deepest a claim's text may nest; whoever confirms a claim refuses a deeper text as
// malformed, so that no reader's stack or memory depends on a stranger's input.
export const CLAIM_DEPTH = 64;

// The claim's own fields, copied in the claim's form: the mode if any, `river` or `level`,
// then the rest.
function formOf(c) {
  var out = c.mode !== undefined ? { mode: c.mode } : {};
  if (c.river !== undefined) out.river = c.river;
  else out.level = c.level;
  if (c.daily !== undefined) out.daily = c.daily;
  if (c.practice !== undefined) out.practice = c.practice;
  out.seed = c.seed;
  out.log = c.log;
  out.last = c.last;
  if (c.sky !== undefined && c.sky !== null) out.sky = c.sky;
  return out;
}

// The level record a claim (already checked) is played on: one of the 40, or its drawn river.
function claimLevel(c) {
  if (c.river !== undefined) return riverLevel(riverFromCode(c.river).river);
  return c.mode === 'endless' ? endlessLevel(c.level) : levelAt(c.level);
}

// The result record of a checked claim's replay (`phatLai`'s), or null. A plain level's
// claim is replayed by its index, as it always was.
function replayClaim(c) {
  var plain = c.river === undefined && c.mode === undefined;
  return phatLai(plain ? c.level : claimLevel(c), c.seed, c.log, c.last, c.sky);
}

// The total a player sees for a claim whose replay gave the result record `r`: the rules'
// score, and for a won game the time bonus of its level's target. Every screen, file name,
// the verifier and a board show this one number.
function claimTotal(c, r) {
  return r.thang ? r.diem + timeBonus(claimLevel(c).target, r.giay) : r.diem;
}

// Null when `c` has the claim's form, else { field, message } for the first fault: the
// field a page can name and the verifier's error line.
function checkClaim(c) {
  function bad(field, what) { return { field: field, message: field + ': ' + what }; }
  if (c === null || typeof c !== 'object' || Array.isArray(c)) return bad('input', 'not a JSON object');
  var level = c.level, seed = c.seed, log = c.log, last = c.last, sky = c.sky;
  if (c.mode !== undefined && MODES.indexOf(c.mode) < 0) return bad('mode', 'not a mode (' + MODES.join(', ') + ')');
  if (c.river !== undefined) {
    if (c.mode !== undefined) return bad('mode', 'not with river');
    if (level !== undefined) return bad('level', 'not with river');
    if (typeof c.river !== 'string') return bad('river', 'not a river code');
    var got = riverFromCode(c.river);
    if (got.error) return bad('river', RIVER_FAULT[got.error]);
  } else if (level === undefined) return bad('level', 'missing');
  else if (!whole(level) || level < 0 || level > LEVELS - 1) return bad('level', 'not a whole number 0..' + (LEVELS - 1));
  if (c.daily !== undefined) {
    if (c.river === undefined) return bad('daily', 'not without river');
    if (dayNumber(c.daily) === null) return bad('daily', 'not a date YYYY-MM-DD');
  }
  if (c.practice !== undefined) {
    if (c.practice !== true) return bad('practice', 'not true');
    if (c.daily === undefined) return bad('practice', 'not without daily');
  }
  if (seed === undefined) return bad('seed', 'missing');
  if (typeof seed !== 'number' || !Number.isFinite(seed)) return bad('seed', 'not a finite number');
  if (last === undefined) return bad('last', 'missing');
  if (!whole(last) || last < 0) return bad('last', 'not a whole number of steps');
  if (last > LAST_MAX) return bad('last', 'more than ' + LAST_MAX + ' steps (two hours)');
  if (sky !== undefined && sky !== null && (!whole(sky) || sky < 0 || sky > WIND)) return bad('sky', 'not a sky kind 0..' + WIND);
  if (log === undefined) return bad('log', 'missing');
  if (!Array.isArray(log)) return bad('log', 'not a list');
  if (log.length > last + 1) return bad('log', log.length + ' entries, more than ' + last + ' steps allow');
  for (var i = 0; i < log.length; i++) {
    var e = log[i], at = 'log[' + i + ']';
    if (!Array.isArray(e) || (e.length !== 1 && e.length !== 2)) return bad(at, 'not [step] or [step, angle]');
    if (!whole(e[0]) || e[0] < 0) return bad(at, 'step not a whole number');
    if (e.length === 2 && !whole(e[1])) return bad(at, 'angle not a whole number');
  }
  return null;
}

// A claim read from a file's text, as tools/verify would judge it: { claim, result, total } for a
// real game (won or not), { fault: 3, field } for text that is not a claim, { fault: 2 }
// for a log no real game could have written, { fault: 4, field: 'replay' } should the
// replay itself fail. Never throws, whatever the text.
function openClaim(text) {
  var c, bad;
  try {
    c = JSON.parse(text);
    bad = checkClaim(c) || dailyFault(c);
  } catch (e) { return { fault: 3, field: 'input' }; }
  if (bad) return { fault: 3, field: bad.field };
  var claim = formOf(c), result;
  try { result = replayClaim(claim); } catch (e) { return { fault: 4, field: 'replay' }; }
  return result ? { claim: claim, result: result, total: claimTotal(claim, result) } : { fault: 2 };
}

// The claim of a game that has ended (or stopped) at its current step; the log is copied,
// so later play cannot change it. A drawn river's game names its river by code.
function claimOf(game) {
  var log = [];
  for (var i = 0; i < game.nhatKy.length; i++) log.push(game.nhatKy[i].slice());
  var c = game.level.custom ? { river: game.level.code } : game.endless ? { mode: 'endless', level: game.level.index } : { level: game.level.index };
  c.seed = game.seed;
  c.log = log;
  c.last = game.nhip;
  c.sky = game.firstSky;
  return c;
}

// ---------------------------------------------------------------------------------------
// The daily river

var DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
var DAY_MS = 86400000;

// Days since 1970-01-01 of a 'YYYY-MM-DD' date, or null when it names no real date.
function dayNumber(date) {
  var m = typeof date === 'string' && DATE.exec(date);
  if (!m) return null;
  var y = +m[1], mo = +m[2], d = +m[3], ms = Date.UTC(y, mo - 1, d);
  var back = new Date(ms);
  if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return null;
  return ms / DAY_MS;
}

// The UTC date 'YYYY-MM-DD' of a time in milliseconds, or of `n` days after 1970-01-01.
function dateOf(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}
function dateOfDay(n) { return dateOf(n * DAY_MS); }

// Day 1 of the daily river, the day its number counts from.
var DAILY_FIRST = dayNumber('2027-01-01');

// The daily river's number for a date: 1 on its first day; null for a text that is no date.
function dailyNumber(date) {
  var n = dayNumber(date);
  return n === null ? null : n - DAILY_FIRST + 1;
}

// A day's river is drawn by the workshop's rules (`riverRules` holds it to them) and tried
// by the automatic player: a fair hand must win it and a beginner's lose it, on the day's
// own seed. Everything comes from the date's stream, so every engine draws the same river.
var FAIR = 0.55, BEGINNER = 0.2;
var TRY_STEPS = 120 * 60 * 6;          // a tried game still running after six minutes is not won
var SHAPES = 12, TUNES = 5;            // river shapes drawn, and tunings of each, before giving up
var RING = 72;                         // least distance between one pass of the river and the next
// The name's two words, like the catalogue's names, and the day and month after them. The
// name is part of the river's code, shown as written in either language, as a maker's is.
var NAME_A = 'Sông Dòng Khúc Bến Nhánh Vũng Lạch Đầm'.split(' ');
var NAME_B = 'Trăng Sương Gió Lau Sen Mây Cát Ngọc Sao Đèn Khói Mưa Tre Đá Rêu Bạc'.split(' ');

function tenth(v) { return Math.round(v * 10) / 10; }
function pick(r, list) { return list[Math.floor(r() * list.length)]; }

// One course spiralling in round the boat from an edge of the board, its passes RING apart
// and its whirlpool well clear of the boat; null when it breaks a river rule all the same.
function drawCourse(r, d) {
  var PI = Math.PI;
  var bx = tenth(600 + 80 * r()), by = tenth(380 + 24 * r());
  var side = Math.floor(r() * 3), dir = r() < 0.5 ? 1 : -1;
  var a0 = [PI, 0, PI / 2][side];
  var sq = 0.72 + 0.28 * r(), petals = 2 + Math.floor(r() * 4), amp = 0.05 * r(), phase = 2 * PI * r();
  var rx0 = (Math.min(bx, W - bx) - 44) / (1 + amp), ry0 = (Math.min(by - 84, H - by - 24)) / (1 + amp);
  var rx1 = 200 + 70 * r(), ry1 = 168 + 20 * r();
  var turns = Math.min((ry0 - ry1) * (1 - amp) / RING, 1.2 + 0.8 * r());
  var span = RIVER_LENGTH[d.night - 1].one, want = span[0] + (span[1] - span[0]) * (0.1 + 0.4 * r());
  function course(t0) {
    var k = Math.max(8, Math.round(t0 * 22)), pts = [];
    for (var i = 0; i <= k; i++) {
      var t = i / k, a = a0 + dir * t * t0 * 2 * PI;
      var m = (1 + amp * Math.cos(petals * a + phase)), c = Math.cos(a), s = Math.sin(a);
      pts.push([
        tenth(bx + (rx0 + (rx1 - rx0) * t) * m * (c < 0 ? -1 : 1) * Math.pow(Math.abs(c), sq)),
        tenth(by + (ry0 + (ry1 - ry0) * t) * m * (s < 0 ? -1 : 1) * Math.pow(Math.abs(s), sq)),
      ]);
    }
    // In from beyond the edge, along the way the first pass flows.
    var out = [Math.cos(a0), Math.sin(a0)], along = [-dir * Math.sin(a0), dir * Math.cos(a0)], p = pts[0];
    var lead = [[tenth(p[0] + 240 * out[0] - 160 * along[0]), tenth(p[1] + 240 * out[1] - 160 * along[1])],
      [tenth(p[0] + 110 * out[0] - 60 * along[0]), tenth(p[1] + 110 * out[1] - 60 * along[1])]];
    return lead.concat(pts);
  }
  // The turns are stretched towards the wanted length, never past the room between passes.
  var most = (ry0 - ry1) * (1 - amp) / RING, pts, len;
  for (var k = 0; k < 3; k++) {
    pts = course(turns);
    len = new Path(pts).len;
    turns = Math.min(most, turns * want / len);
  }
  pts = course(turns);
  d.boat = [bx, by];
  d.courses = [pts];
  if (riverFault(d)) return null;
  var paths = riverPaths(d);
  return riverRules(paths, d.boat, d.night).length ? null : d;
}

// Whether the automatic player at `skill` wins river `d` on `seed`.
function tried(d, seed, skill) {
  var level = riverLevel(d), g = new Game(level, { seed: seed, sky: d.sky }), bot = new Bot(g, skill, seed ^ 0x3C6EF372);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < TRY_STEPS) {
    bot.update(DT);
    g.update(DT);
  }
  return g.state === 'won';
}

// The day's river and seed as drawn and tried: { river (the description), seed, sky, tries }
// where `tries` lists each tuning tried, [code, fair hand won, beginner won]; `settled` is
// false only when no drawing passed in the tries allowed (the last valid one is taken).
function drawDaily(n) {
  var r = rng(Math.imul(n, 0x9E3779B1) ^ 0x2545F491), date = dateOfDay(n), tries = [], last = null;
  var name = pick(r, NAME_A) + ' ' + pick(r, NAME_B) + ' ' + Number(date.slice(8)) + '/' + Number(date.slice(5, 7));
  for (var shape = 0; shape < SHAPES; shape++) {
    // Begun as a late night's river, eased when the fair hand loses it.
    var night = 2 + Math.floor(r() * (NIGHTS - 1)), pace = 5 + Math.floor(r() * 5);
    var tune = tuneOf(night - 1, pace, 1);
    var d = {
      name: name, night: night, pace: pace, colors: Math.max(5, tune.colors), target: Math.round(tune.target * 1.2 / 10) * 10,
      sky: r() < 0.5 ? 0 : 1 + Math.floor(3 * r()), theme: pick(r, RIVER_THEMES),
    };
    var seed = Math.floor(r() * 4294967296);
    if (!drawCourse(r, d)) continue;
    last = { river: d, seed: seed };
    for (var k = 0; k < TUNES; k++) {
      var fair = tried(d, seed, FAIR), easy = fair && tried(d, seed, BEGINNER);
      tries.push([riverCode(d), fair, easy]);
      if (fair && !easy) return { river: d, seed: seed, sky: d.sky, tries: tries, settled: true };
      // Too hard: a smaller target; too easy: a colour more, then a larger target.
      if (!fair) d.target = Math.round(d.target * 0.75 / 10) * 10;
      else if (d.colors < 6) d.colors += 1;
      else d.target = Math.min(RIVER_LIMIT.target[1], Math.round(d.target * 1.3 / 10) * 10);
    }
  }
  return { river: last.river, seed: last.seed, sky: last.river.sky, tries: tries, settled: false };
}

// The last few dates drawn, within this engine only: a river is drawn again on each.
var drawn = {}, drawnOrder = [];
function dailyOf(n) {
  if (!drawn[n]) {
    drawn[n] = drawDaily(n);
    drawnOrder.push(n);
    if (drawnOrder.length > 4) delete drawn[drawnOrder.shift()];
  }
  return drawn[n];
}

// The daily river of a date in the claim's own form, { river: its code, seed, sky }: the same
// on every engine; null for a text that is no date.
function daily(date) {
  var n = dayNumber(date);
  if (n === null) return null;
  var got = dailyOf(n);
  return { river: riverCode(got.river), seed: got.seed, sky: got.sky };
}

// Null when claim `c` (already checked) is no daily's or is the daily river of the date it
// names, else { field, message } as checkClaim gives them.
function dailyFault(c) {
  if (c.daily === undefined) return null;
  var d = daily(c.daily);
  var sky = c.sky === undefined || c.sky === null ? d.sky : c.sky;
  if (c.river === d.river && c.seed === d.seed && sky === d.sky) return null;
  return { field: 'daily', message: 'daily: not the daily river of ' + c.daily };
}

export { checkClaim };
export { openClaim };
export { formOf as claimForm };
export { claimLevel };
export { replayClaim };
export { claimTotal };
export { claimOf };
export { daily };
export function dailyDraw(date) { var n = dayNumber(date); return n === null ? null : dailyOf(n); }
export { dailyNumber };
export { dailyFault };
export { dayNumber };
export { dateOf };
export { dateOfDay };
