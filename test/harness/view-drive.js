// Drives real games for the renderer's review pictures, page tests and benchmark: the rules
// and the automatic player make the state, this page only steps them and draws frames with
// the frame time it is told, so every picture is reproducible from its seeds.
(function (SV) {
  'use strict';
  var STEP = 1 / 120;
  var cv = document.getElementById('cv');

  var D = window.drive = {
    view: new SV.View(cv),
    game: null,
    bot: null,
    hud: null,
    log: [],
    live: false,

    // Layout as the shell does it: the board's CSS width, the pixel ratio and the margins.
    size: function (cssW, dpr, mx, my) { D.view.resize(cssW, dpr, mx || 0, my || 0); },

    // opt: level, glow, seed, and optionally sky, endless, lives, skill (null: nobody shoots).
    start: function (opt) {
      var lv = SV.level(opt.level);
      lv.glow = opt.glow;
      if (opt.endless) { lv.speed = 36; lv.colors = 4; lv.target = 1800; }
      D.log = [];
      D.live = false;
      D.hud = { lives: opt.lives === undefined ? 3 : opt.lives, banked: 0, waveFrom: 0, mouse: null };
      D.game = new SV.Game(lv, { seed: opt.seed, endless: !!opt.endless, sky: opt.sky || 0, on: D.listen });
      D.view.setLevel(lv);
      D.view.weather.set(opt.sky || 0);
      D.bot = opt.skill === null ? null : new SV.Bot(D.game, opt.skill === undefined ? 0.8 : opt.skill, 7);
      return D.game;
    },

    // What the shell does with events; the renderer hears them only while frames are drawn.
    listen: function (type, data) {
      D.log.push(type);
      if (type === 'wave') D.hud.waveFrom = D.game.score;
      if (D.live) D.view.event(type, data);
    },

    step: function () {
      if (D.bot) D.bot.update(STEP);
      D.game.update(STEP);
    },

    // Runs the rules without drawing until pred(game) holds or maxSec of game time pass;
    // the weather visuals follow along so that rain and storms build up. True when found.
    fast: function (pred, maxSec) {
      var w = D.view.weather;
      for (var i = 0, n = Math.round((maxSec || 60) / STEP); i < n; i++) {
        if (pred && pred(D.game, D.view)) return true;
        D.step();
        w.update(STEP, D.game.blow);
      }
      return !pred || !!pred(D.game, D.view);
    },

    // Which powers and moments a game brings depends on its seed: starts opt with each seed
    // from `from` up to below `to` until a game reaches pred within maxSec. True when one did.
    seek: function (opt, from, to, pred, maxSec) {
      for (var seed = from; seed < to; seed++) {
        D.start(Object.assign({}, opt, { seed: seed }));
        if (D.fast(pred, maxSec)) return true;
      }
      return false;
    },

    // Draws frames of 1/fps seconds, stepping the rules in between, for sec seconds or
    // until pred holds; returns whether pred held (true when there is none).
    frames: function (sec, fps, pred) {
      fps = fps || 60;
      D.live = true;
      var per = Math.round(120 / fps);
      for (var f = 0, n = Math.round(sec * fps); f < n; f++) {
        for (var i = 0; i < per; i++) D.step();
        D.view.draw(D.game, per * STEP, D.hud);
        if (pred && pred(D.game, D.view)) return true;
      }
      return !pred;
    },

    png: function () { return cv.toDataURL('image/png'); },
  };
})(window.SV);
