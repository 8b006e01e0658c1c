// The level record of index i for the art review page, page tests and benchmark, with its
// default look replaced by `glow` (night variant or not) when given, as the shell does.
(function (SV) {
  'use strict';
  SV.artLevel = function (i, glow) {
    var lv = SV.level(i);
    if (glow !== undefined) lv.glow = glow;
    return lv;
  };
})(window.SV);
