// Solvane claims: the one form a finished game is kept, shared and confirmed in
// ({ level, seed, log, last, sky }, or for a drawn river `river`, its code, in place of
// `level`; an endless game's names its `mode`); its check (`SV.checkClaim`, which tools/verify runs too,
// so the page refuses exactly the files the verifier would, and `SV.openClaim` for a file);
// the claim of a game (`SV.claimOf`); the total a player sees (`SV.claimTotal`); a claim played again step by step (`SV.Rerun`); and the
// daily river (`SV.daily`), one level, seed and sky for each UTC date, drawn with `SV.rng`.
// Reads `SV.LEVELS`, `SV.GOC`, `SV.DT`, `SV.rng`, `SV.skyOf`, `SV.levelSky`, `SV.timeBonus`, `SV.level`, `SV.Game`,
// `SV.phatLai`, `SV.riverFromCode` and `SV.riverLevel`; never touches the page and loads under
// any plain script engine after path, levels, sim and rivers.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});

  // Two hours of play: the longest game a claim may describe.
  var LAST_MAX = SV.LAST_MAX = 864000;

  function whole(v) { return Number.isSafeInteger(v); }

  // The verifier's words for each refusal of SV.riverFromCode.
  var RIVER_FAULT = {
    foreign: 'not a river code', newer: 'a river code of a later version',
    damaged: 'a damaged river code', invalid: 'a river code whose river is not valid',
  };

  // The modes a claim may name; a claim without one is a level's or a drawn river's.
  var MODES = ['endless'];

  // The claim's own fields, copied in the claim's form: the mode if any, `river` or `level`,
  // then the rest.
  function formOf(c) {
    var out = c.mode !== undefined ? { mode: c.mode } : {};
    if (c.river !== undefined) out.river = c.river;
    else out.level = c.level;
    out.seed = c.seed;
    out.log = c.log;
    out.last = c.last;
    if (c.sky !== undefined && c.sky !== null) out.sky = c.sky;
    return out;
  }

  // The level record a claim (already checked) is played on: one of the 40, or its drawn river.
  function claimLevel(c) {
    if (c.river !== undefined) return SV.riverLevel(SV.riverFromCode(c.river).river);
    return c.mode === 'endless' ? SV.endlessLevel(c.level) : SV.level(c.level);
  }

  // The result record of a checked claim's replay (SV.phatLai's), or null. A plain level's
  // claim is replayed by its index, as it always was.
  function replayClaim(c) {
    var plain = c.river === undefined && c.mode === undefined;
    return SV.phatLai(plain ? c.level : claimLevel(c), c.seed, c.log, c.last, c.sky);
  }

  // The total a player sees for a claim whose replay gave the result record `r`: the rules'
  // score, and for a won game the time bonus of its level's target. Every screen, file name,
  // the verifier and a board show this one number.
  function claimTotal(c, r) {
    return r.thang ? r.diem + SV.timeBonus(claimLevel(c).target, r.giay) : r.diem;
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
      var got = SV.riverFromCode(c.river);
      if (got.error) return bad('river', RIVER_FAULT[got.error]);
    } else if (level === undefined) return bad('level', 'missing');
    else if (!whole(level) || level < 0 || level > SV.LEVELS - 1) return bad('level', 'not a whole number 0..' + (SV.LEVELS - 1));
    if (seed === undefined) return bad('seed', 'missing');
    if (typeof seed !== 'number' || !Number.isFinite(seed)) return bad('seed', 'not a finite number');
    if (last === undefined) return bad('last', 'missing');
    if (!whole(last) || last < 0) return bad('last', 'not a whole number of steps');
    if (last > LAST_MAX) return bad('last', 'more than ' + LAST_MAX + ' steps (two hours)');
    if (sky !== undefined && sky !== null && (!whole(sky) || sky < 0 || sky > SV.WIND)) return bad('sky', 'not a sky kind 0..' + SV.WIND);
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
      bad = checkClaim(c);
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

  // Plays a claim again step by step, acting on its log at the steps it names. Unlike
  // `SV.phatLai` it runs on to the claim's last step after the game ends, so a watcher sees
  // the river drain or the last shots land as the player did. `on` hears the game's events.
  class Rerun {
    constructor(claim, on, level) {
      this.claim = claim;
      level = level || claimLevel(claim);
      var sky = claim.sky;
      if (sky === undefined || sky === null) sky = SV.levelSky(level, claim.seed);
      this.game = new SV.Game(level, { seed: claim.seed, sky: sky, on: on });
      this.i = 0;
    }

    get done() { return this.game.nhip >= this.claim.last; }

    // The log entry acted on next, or null when the log is spent.
    get ahead() { return this.i < this.claim.log.length ? this.claim.log[this.i] : null; }

    // One step; false at the claim's last step.
    step() {
      var g = this.game, log = this.claim.log;
      if (g.nhip >= this.claim.last) return false;
      for (; this.i < log.length && log[this.i][0] === g.nhip; this.i++) {
        var e = log[this.i];
        if (e.length === 1) g.swap();
        else {
          g.shooter.angle = e[1] / SV.GOC;
          g.fire();
        }
      }
      g.update(SV.DT);
      return true;
    }

    // Runs up to step `n` (or the claim's end) without pause.
    runTo(n) {
      while (this.game.nhip < n && this.step()) { /* steps */ }
    }
  }

  // ---------------------------------------------------------------------------------------
  // The daily river

  var DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
  var DAY_MS = 86400000;
  // Level 0 to 2 are always clear; the daily river is drawn from the levels that may have weather.
  var DAILY_FROM = 3;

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

  // The same { level, seed, sky } for a date on every engine; null for a text that is no date.
  function daily(date) {
    var n = dayNumber(date);
    if (n === null) return null;
    var r = SV.rng(Math.imul(n, 0x9E3779B1) ^ 0x2545F491);
    var level = DAILY_FROM + Math.floor(r() * (SV.LEVELS - DAILY_FROM));
    var seed = Math.floor(r() * 4294967296);
    return { level: level, seed: seed, sky: SV.skyOf(level, seed) };
  }

  SV.checkClaim = checkClaim;
  SV.openClaim = openClaim;
  SV.claimForm = formOf;
  SV.claimLevel = claimLevel;
  SV.replayClaim = replayClaim;
  SV.claimTotal = claimTotal;
  SV.claimOf = claimOf;
  SV.Rerun = Rerun;
  SV.daily = daily;
  SV.dayNumber = dayNumber;
  SV.dateOf = dateOf;
  SV.dateOfDay = dateOfDay;
})(typeof window !== 'undefined' ? window : globalThis);
