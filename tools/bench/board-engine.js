// The board engine benchmark's loop for script shells (jsc, node's main context), loaded after
// the rules: each claim's text parsed, checked, put in the claim's form and replayed, as
// tools/verify and the board's engine do. Reads only its arguments; prints nothing.
(function (root) {
  'use strict';
  var SV = root.SV;
  function confirm(text) {
    var c = JSON.parse(text);
    if (SV.checkClaim(c)) throw new Error('a claim is malformed');
    var form = SV.claimForm(c), r = SV.replayClaim(form);
    if (!r) throw new Error('a claim is impossible');
    return SV.claimTotal(form, r);
  }
  // { load_s, first_pass_s, rate, sum } over `texts`: one pass to warm the JIT, then `passes`.
  root.benchClaims = function (texts, passes, now, loadSeconds) {
    var t1 = now(), sum = 0, i, p;
    for (i = 0; i < texts.length; i++) sum += confirm(texts[i]);
    var t2 = now();
    for (p = 0; p < passes; p++) for (i = 0; i < texts.length; i++) confirm(texts[i]);
    var t3 = now();
    return { claims: texts.length, load_s: loadSeconds, first_pass_s: (t2 - t1) / 1000, rate: texts.length * passes / ((t3 - t2) / 1000), sum: sum };
  };
})(globalThis);
