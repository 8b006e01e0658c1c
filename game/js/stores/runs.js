// Solvane run store (`Runs`): the runs kept across launches, apart from the progress record.
// It holds the best run of each level (the one that set the level's best score), the last few
// wins of each level, the best run of each river drawn in the workshop (keyed by its code:
// runs live here, where the store's 1 MiB has room for logs, and the rivers store keeps only
// designs inside its 256 KiB), and the daily table (the best ten results of each day, the
// result and run of the day's first game, the one that counts, and the days played in a row).
// A run is { claim, score, points, time, date, won, night }: the claim form of claim.js, the
// total with the time bonus, the game's own points, seconds, the UTC date, whether it was won
// and the look it was played in. Reading heals: whatever part of the stored text is damaged
// is kept aside and the rest read; writing keeps the text under the store's limit by dropping
// whole runs, never results. Reads the page globals only through the `win` it is handed
// (SOLVANE_RUNS, local storage); never touches the screens.
import { checkClaim, claimForm, dayNumber } from '../rules/claim.js';
import { LEVELS } from '../rules/levels.js';
import { stores } from './stores.js';

var KEY = 'solvane-runs';
// The launcher's runs endpoint takes at most 1 MiB; the store stays well inside it.
var LIMIT = 1 << 20;
var BUDGET = LIMIT - (64 << 10);
var WINS = 5;          // wins kept per level for its best-results screen
var TOP = 10;          // results kept per day
var DAYS = 120;        // days whose tables are kept
var RUN_DAYS = 7;      // days whose best run is kept
var RIVERS = 50;       // drawn rivers whose best run is kept (the workshop's own most)

var hasOwn = Object.prototype.hasOwnProperty;

function fresh() { return { best: {}, wins: {}, days: {}, rivers: {}, streak: null }; }

function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
function count(v) { return typeof v === 'number' && Number.isFinite(v) && v >= 0; }
function isDate(v) { return dayNumber(v) !== null; }

function row(v) {
  if (!isObject(v) || !count(v.score) || !count(v.time)) return null;
  return { score: v.score, time: v.time, won: v.won === true };
}

function datedRow(v) {
  var r = row(v);
  if (!r || !isDate(v.date)) return null;
  r.date = v.date;
  return r;
}

function run(v) {
  if (!isObject(v) || checkClaim(v.claim) || !count(v.score) || !count(v.points) || !count(v.time) || !isDate(v.date)) return null;
  return { claim: claimForm(v.claim), score: v.score, points: v.points, time: v.time, date: v.date, won: v.won === true, night: v.night === true };
}

function levelKey(k) {
  var n = Number(k);
  return Number.isInteger(n) && n >= 0 && n < LEVELS && String(n) === k;
}

// The store in `text`, healed: never throws, whatever the text. An entry that cannot be
// read (a run, a row, a day, the streak) is kept aside as it was written, with where it
// was ('best/3', 'days/2026-12-30/top'), under `aside`: written back with the store so that
// a later version, or a hand, can take it up, and never shown.
function read(text) {
  var s = fresh(), got;
  try { got = JSON.parse(text); } catch (e) { return s; }
  if (!isObject(got)) return s;
  var aside = Array.isArray(got.aside) ? got.aside.slice() : [];
  function away(at, item) { aside.push({ at: at, item: item }); }
  ['best', 'rivers', 'wins', 'days'].forEach(function (part) {
    if (got[part] !== undefined && !isObject(got[part])) away(part, got[part]);
  });
  var k, i;
  if (isObject(got.best)) {
    for (k in got.best) {
      if (!hasOwn.call(got.best, k)) continue;
      var r = levelKey(k) ? run(got.best[k]) : null;
      if (r && r.claim.level === Number(k) && r.claim.mode === undefined) s.best[k] = r;
      else away('best/' + k, got.best[k]);
    }
  }
  if (isObject(got.rivers)) {
    for (k in got.rivers) {
      if (!hasOwn.call(got.rivers, k)) continue;
      var rr = run(got.rivers[k]);
      if (!rr || rr.claim.river !== k) away('rivers/' + k, got.rivers[k]);
      else if (Object.keys(s.rivers).length < RIVERS) s.rivers[k] = rr;
    }
  }
  if (isObject(got.wins)) {
    for (k in got.wins) {
      if (!hasOwn.call(got.wins, k)) continue;
      if (!levelKey(k) || !Array.isArray(got.wins[k])) { away('wins/' + k, got.wins[k]); continue; }
      var list = [];
      for (i = 0; i < got.wins[k].length && list.length < WINS; i++) {
        var w = datedRow(got.wins[k][i]);
        if (w) list.push(w);
        else away('wins/' + k, got.wins[k][i]);
      }
      if (list.length) s.wins[k] = list;
    }
  }
  if (isObject(got.days)) {
    for (k in got.days) {
      if (!hasOwn.call(got.days, k)) continue;
      var d = isDate(k) ? got.days[k] : null;
      if (!isObject(d) || !Array.isArray(d.top)) { away('days/' + k, got.days[k]); continue; }
      var top = [];
      for (i = 0; i < d.top.length; i++) {
        var t = row(d.top[i]);
        if (t) top.push(t);
        else away('days/' + k + '/top', d.top[i]);
      }
      var dr = d.run === undefined ? null : run(d.run);
      if (d.run !== undefined && !(dr && dr.date === k)) { away('days/' + k + '/run', d.run); dr = null; }
      if (!top.length) {
        if (dr) away('days/' + k + '/run', d.run);
        continue;
      }
      top.sort(better);
      var day = { top: top.slice(0, TOP) };
      var first = d.first === undefined ? null : row(d.first);
      if (first) day.first = first;
      else if (d.first !== undefined) away('days/' + k + '/first', d.first);
      if (dr) day.run = dr;
      s.days[k] = day;
    }
  }
  var st = got.streak;
  if (Array.isArray(st) && st.length === 2 && isDate(st[0]) && isDate(st[1]) && dayNumber(st[0]) <= dayNumber(st[1])) {
    s.streak = [st[0], st[1]];
  } else if (st !== null && st !== undefined) away('streak', st);
  if (aside.length) s.aside = aside;
  return s;
}

function better(a, b) { return b.score - a.score || a.time - b.time; }

// The text of the store, inside the limit: when it would not fit, the oldest days' runs go
// first, then the entries kept aside, oldest first, then the longest drawn rivers' runs,
// then the longest level runs; their results stay.
function text(s) {
  var out = JSON.stringify(s);
  if (out.length <= BUDGET) return out;
  var days = Object.keys(s.days).filter(function (d) { return s.days[d].run; }).sort();
  for (var i = 0; i < days.length && out.length > BUDGET; i++) {
    delete s.days[days[i]].run;
    out = JSON.stringify(s);
  }
  while (s.aside && s.aside.length && out.length > BUDGET) {
    s.aside.shift();
    if (!s.aside.length) delete s.aside;
    out = JSON.stringify(s);
  }
  var rivers = Object.keys(s.rivers).sort(function (a, b) { return s.rivers[b].claim.log.length - s.rivers[a].claim.log.length; });
  for (var r = 0; r < rivers.length && out.length > BUDGET; r++) {
    delete s.rivers[rivers[r]];
    out = JSON.stringify(s);
  }
  var levels = Object.keys(s.best).sort(function (a, b) { return s.best[b].claim.log.length - s.best[a].claim.log.length; });
  for (var j = 0; j < levels.length && out.length > BUDGET; j++) {
    delete s.best[levels[j]];
    out = JSON.stringify(s);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Results as they come in

// A won level game: kept as the level's best run when it set the best score `before` (the
// progress record's entry before this win, undefined when there was none) or ties it with no
// run kept yet. Returns whether it became the best run.
function won(s, r, before) {
  var k = String(r.claim.level);
  var list = s.wins[k] || (s.wins[k] = []);
  list.unshift({ score: r.score, time: r.time, won: true, date: r.date });
  list.length = Math.min(list.length, WINS);
  if (before === undefined || r.score > before || (r.score === before && !s.best[k])) {
    s.best[k] = r;
    return true;
  }
  return false;
}

// A drawn river's game, won or lost: kept as its river's best run when it scores more (or as
// much, sooner) than the one kept; with the most rivers kept, the oldest best gives way.
// Returns whether it became the best run.
function river(s, r) {
  var k = r.claim.river, had = s.rivers[k];
  if (had && better(r, had) >= 0) return false;
  delete s.rivers[k];
  var keys = Object.keys(s.rivers);
  if (keys.length >= RIVERS) {
    keys.sort(function (a, b) { return s.rivers[a].date < s.rivers[b].date ? -1 : s.rivers[a].date > s.rivers[b].date ? 1 : 0; });
    delete s.rivers[keys[0]];
  }
  s.rivers[k] = r;
  return true;
}

// A daily game, won or lost: its result goes to its day's table of best tries; the day's
// first finished game is the one that counts (its result is the day's `first`, its run kept);
// later ones are practice, and their claims say so. The run of days played grows; older days
// drop out of the table. Returns whether the game counted.
function daily(s, r) {
  var date = r.date, n = dayNumber(date);
  var day = s.days[date] || (s.days[date] = { top: [] });
  var entry = { score: r.score, time: r.time, won: r.won === true };
  var counts = !day.first;
  day.top.push(entry);
  day.top.sort(better);
  day.top.length = Math.min(day.top.length, TOP);
  if (counts) {
    day.first = { score: r.score, time: r.time, won: r.won === true };
    day.run = r;
  } else r.claim = claimForm(Object.assign({}, r.claim, { practice: true }));
  for (var d in s.days) {
    var m = dayNumber(d);
    if (m <= n - DAYS) delete s.days[d];
    else if (m <= n - RUN_DAYS) delete s.days[d].run;
  }
  var st = s.streak;
  if (!st || dayNumber(st[1]) < n - 1) s.streak = [date, date];
  else if (dayNumber(st[1]) === n - 1) s.streak = [st[0], date];
  return counts;
}

// Days played in a row up to `today`; a run that ended yesterday still counts until today ends.
function streak(s, today) {
  var st = s.streak, n = dayNumber(today);
  if (!st || dayNumber(st[1]) < n - 1) return 0;
  return dayNumber(st[1]) - dayNumber(st[0]) + 1;
}

// The file a run is exported as: its level (or 'river', or its mode), total and date.
function fileName(r) {
  if (r.claim.river !== undefined) return 'solvane-river-' + r.score + '-' + r.date + '.json';
  if (r.claim.mode !== undefined) return 'solvane-' + r.claim.mode + '-' + r.score + '-' + r.date + '.json';
  var level = String(r.claim.level + 1);
  if (level.length < 2) level = '0' + level;
  return 'solvane-level-' + level + '-' + r.score + '-' + r.date + '.json';
}

// The claim exactly as tools/verify reads it.
function exported(r) {
  return JSON.stringify(claimForm(r.claim));
}

// ---------------------------------------------------------------------------------------
// Where the text lives: the launcher hands it over at start and takes it by message; plain
// hosting keeps it in local storage.

function load(win) {
  if (typeof win.SOLVANE_RUNS === 'string' && win.SOLVANE_RUNS !== '') return read(win.SOLVANE_RUNS);
  try { return read(win.localStorage.getItem(KEY) || '{}'); } catch (e) { return fresh(); }
}

// Hands the store's text on (`stores.put`); false when it could not be written here.
function store(win, s) {
  var r = stores.put(win, 'runs', KEY, text(s));
  return !r || r.ok;
}

export const Runs = {
  KEY: KEY, LIMIT: LIMIT, BUDGET: BUDGET, WINS: WINS, TOP: TOP, RIVERS: RIVERS,
  fresh: fresh, read: read, text: text, won: won, river: river, daily: daily, streak: streak,
  fileName: fileName, exported: exported, load: load, store: store,
};
