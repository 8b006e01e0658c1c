// The board's calls into the shipped rules, evaluated after them in the same context: a
// claim checked and replayed as tools/verify does, and a form judged against the daily
// river. Holds no rule: every judgement is the rules' own function. Its value is the object
// of the two calls, held by the engine and never put on the global object. Last of all it
// freezes what the rules left reachable, so that nothing a replay runs can change a table,
// a function or a built-in that the next claim would read.
(function (root) {
  'use strict';
  var SV = root.SV;
  var parse = JSON.parse, stringify = JSON.stringify, keys = Object.keys;
  var checkClaim = SV.checkClaim, claimForm = SV.claimForm, replayClaim = SV.replayClaim;
  var claimLevel = SV.claimLevel, levelSky = SV.levelSky, daily = SV.daily;
  var claimTotal = SV.claimTotal, dailyFault = SV.dailyFault, DEPTH = SV.CLAIM_DEPTH;

  // Whether a parsed value nests deeper than the rules allow a claim's text to; walked with a
  // list of its own, since the value may be nested far deeper than any stack.
  function tooDeep(v) {
    var todo = [v], depths = [1];
    while (todo.length) {
      var x = todo.pop(), d = depths.pop();
      if (x === null || typeof x !== 'object') continue;
      if (d > DEPTH) return true;
      for (var k in x) {
        todo.push(x[k]);
        depths.push(d + 1);
      }
    }
    return false;
  }

  // What a claim is of: its mode when it names one ('endless'), else a level or a drawn river.
  function named(form) {
    var river = form.river !== undefined;
    return {
      mode: form.mode !== undefined ? form.mode : river ? 'river' : 'level',
      level: river ? -1 : form.level,
      river: river ? form.river : '',
    };
  }

  // { kind: 'malformed', message } | { kind: 'impossible', form, ... } | { kind: 'game', ... };
  // a throw is the replay's failure and reaches the engine as an exception.
  function check(text) {
    var c;
    try {
      c = parse(text);
    } catch (e) {
      return { kind: 'malformed', message: 'input: not JSON' };
    }
    if (tooDeep(c)) return { kind: 'malformed', message: 'input: nested deeper than ' + DEPTH };
    var fault = checkClaim(c) || dailyFault(c);
    if (fault) return { kind: 'malformed', message: fault.message };
    var form = claimForm(c);
    var out = named(form);
    out.form = stringify(form);
    out.practice = c.practice === true;
    var result = replayClaim(form);
    if (result === null) {
      out.kind = 'impossible';
      return out;
    }
    out.kind = 'game';
    out.won = result.thang === true;
    out.score = result.diem;
    out.steps = result.nhip;
    out.seconds = result.giay;
    out.total = claimTotal(form, result);
    return out;
  }

  // Every field the day's daily names must be the form's (an absent sky is the level's own),
  // and so must the fields that name what is played, which the daily may leave out: an
  // endless game on the daily's level is not the daily.
  var PLAYED = ['mode', 'level', 'river'];
  function isDaily(formText, date) {
    var d = daily(date), f;
    if (d === null || d === undefined) return false;
    try {
      f = parse(formText);
    } catch (e) {
      return false;
    }
    if (checkClaim(f) || dailyFault(f)) return false;
    var names = keys(d).concat(PLAYED.filter(function (k) { return !(k in d); }));
    for (var i = 0; i < names.length; i++) {
      var k = names[i], v = f[k];
      if (k === 'sky' && (v === undefined || v === null)) v = levelSky(claimLevel(f), f.seed);
      if (v !== d[k]) return false;
    }
    return true;
  }

  // Freezes every object reachable from `o` (own values and accessors, prototypes) but arrays:
  // JavaScriptCore moves an array of any integrity level to a storage several times slower
  // to index, and the rules' hot loops index arrays. So a claim can neither add nor replace a
  // function, a record or a built-in, nor make a global; an array's elements are guarded by
  // the rules' strict mode and tested by replaying claims in every order.
  function freezeAll(o) {
    var seen = new Set(), todo = [o], i;
    function take(v) {
      if ((typeof v === 'object' || typeof v === 'function') && v !== null && !seen.has(v)) todo.push(v);
    }
    while (todo.length) {
      var x = todo.pop();
      if (seen.has(x)) continue;
      seen.add(x);
      take(Object.getPrototypeOf(x));
      if (Array.isArray(x)) {
        for (i = 0; i < x.length; i++) take(x[i]);
        continue;
      }
      if (!ArrayBuffer.isView(x)) Object.freeze(x);
      var own = Reflect.ownKeys(x);
      for (i = 0; i < own.length; i++) {
        var p = Object.getOwnPropertyDescriptor(x, own[i]);
        if (!p) continue;
        if ('value' in p) take(p.value);
        else {
          take(p.get);
          take(p.set);
        }
      }
    }
  }

  // The catalogue's courses are built on first use and shared by every game of a level:
  // built here, they are frozen with the rest.
  var built = [];
  for (var i = 0; i < SV.LEVELS; i++) built.push(SV.level(i));
  // With the rules' own numbers the board checks requests by, so it retypes none of them.
  var calls = { check: check, isDaily: isDaily, levels: SV.LEVELS, depth: DEPTH };
  freezeAll([root, built, calls]);
  return calls;
})(globalThis);
