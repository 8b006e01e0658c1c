// The board's calls into the shipped rules, evaluated after them in the same context: a
// claim checked and replayed as tools/verify does, and a form judged against the daily
// river. Holds no rule: every judgement is the rules' own function. Its value is the object
// of the two calls, held by the engine and never put on the global object. Last of all it
// freezes everything the rules left reachable, so that nothing a replay runs can change a
// table, a function or a built-in that the next claim would read.
(function (root) {
  'use strict';
  var SV = root.SV;
  var parse = JSON.parse, stringify = JSON.stringify, keys = Object.keys;
  var checkClaim = SV.checkClaim, claimForm = SV.claimForm, replayClaim = SV.replayClaim;
  var claimLevel = SV.claimLevel, levelSky = SV.levelSky, daily = SV.daily;
  // The one total (score and a won game's time bonus) once the rules give it.
  var claimTotal = typeof SV.claimTotal === 'function' ? SV.claimTotal : null;

  function named(form) {
    return form.river !== undefined
      ? { mode: 'river', level: -1, river: form.river }
      : { mode: 'level', level: form.level, river: '' };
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
    var fault = checkClaim(c);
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
    out.total = claimTotal ? claimTotal(form, result) : result.diem;
    return out;
  }

  // Every field the day's daily names must be the form's; an absent sky is the level's own.
  function isDaily(formText, date) {
    var d = daily(date), f;
    if (d === null || d === undefined) return false;
    try {
      f = parse(formText);
    } catch (e) {
      return false;
    }
    if (checkClaim(f)) return false;
    var names = keys(d);
    for (var i = 0; i < names.length; i++) {
      var k = names[i], v = f[k];
      if (k === 'sky' && (v === undefined || v === null)) v = levelSky(claimLevel(f), f.seed);
      if (v !== d[k]) return false;
    }
    return true;
  }

  // Deep freeze of what is reachable from `o`: own properties (values and accessors) and
  // prototypes. A typed array with elements cannot be frozen; the rules hold none.
  function freezeAll(o) {
    var seen = new Set(), todo = [o];
    while (todo.length) {
      var x = todo.pop();
      if ((typeof x !== 'object' && typeof x !== 'function') || x === null || seen.has(x)) continue;
      seen.add(x);
      if (!ArrayBuffer.isView(x)) Object.freeze(x);
      todo.push(Object.getPrototypeOf(x));
      var own = Reflect.ownKeys(x);
      for (var i = 0; i < own.length; i++) {
        var p = Object.getOwnPropertyDescriptor(x, own[i]);
        if (!p) continue;
        if ('value' in p) todo.push(p.value);
        else todo.push(p.get, p.set);
      }
    }
  }

  // The catalogue's courses are built on first use and shared by every game of a level:
  // built here, they are frozen with the rest.
  var built = [];
  for (var i = 0; i < SV.LEVELS; i++) built.push(SV.level(i));
  var calls = { check: check, isDaily: isDaily };
  freezeAll([root, built, calls]);
  return calls;
})(globalThis);
