// The light of the lanterns and lamps. By day a soft halo under every lantern; by night the
// live light map (the baked map plus one light stamp per lantern, shot, ring and a few more,
// multiplied over the scene), the lamps with their flames and the stars, the wide and near
// halos and the lanterns' flames. Built by the view and drawn at its places in the frame;
// reads the view's lantern entries, strays, clock, scene, weather and the effects' rings.
// Never changes the rules' state, the heads-up row or the effects. Its stamps are copies
// of the art's, made once per colour and size.
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});

  var R = SV.R;

  class Light {
    constructor(view) {
      this.v = view;
      // The live light map, and the scale and offset of board units on it this frame.
      this.lm = null;
      this.lg = null;
      this.lmM = 0;
      this.lmX = 0;
      this.lmY = 0;
      // Stamps: light by colour and size, night halos, day glows and flames by colour.
      this.stamps = new Map();
      this.halos = [];
      this.glows = [];
      this.cores = [];
    }

    // Halos and flames come from bitmap copies of the art's stamps (see `still`).
    halo(r, a) {
      var v = this.v, g = v.g, list = this.glows;
      g.globalCompositeOperation = 'lighter';
      g.globalAlpha = a;
      for (var i = 0; i < v.nEnt; i++) {
        var e = v.ents[i], c = e.b.color;
        if (!e.under) g.drawImage(list[c] || still(list, c, copyStamp(SV.drawGlow, c, 128)), e.x - r, e.y - r, 2 * r, 2 * r);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    // The night's wide and near halos, 124 at 0.3 and 62 at 0.85, are one additive stamp per
    // colour drawn at the lamp factor: the same sum of light for half the copies.
    nightHalo(L) {
      var v = this.v, g = v.g, list = this.halos;
      g.globalCompositeOperation = 'lighter';
      g.globalAlpha = L;
      for (var i = 0; i < v.nEnt; i++) {
        var e = v.ents[i], c = e.b.color;
        if (e.under) continue;
        g.drawImage(list[c] || still(list, c, nightHaloStamp(c)), e.x - 124, e.y - 124, 248, 248);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    flames(L) {
      var v = this.v, g = v.g, t = v.t, list = this.cores;
      g.globalCompositeOperation = 'lighter';
      for (var i = 0; i < v.nEnt; i++) {
        var e = v.ents[i], c = e.b.color;
        if (e.under) continue;
        g.globalAlpha = (0.62 + 0.1 * Math.sin(5 * t + 1.7 * e.b.id)) * L;
        g.drawImage(list[c] || still(list, c, copyStamp(SV.drawCore, c, 64)), e.x - R, e.y - R, 2 * R, 2 * R);
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }

    // The night's live light map: the baked map plus one light stamp per lantern, shot,
    // ring and a few more, at a quarter of the board's resolution, multiplied over the scene.
    shine(game, night) {
      var v = this.v, src = night.light, sc = v.scene, w = v.weather, L = w.lamp, F = w.flash, i, e, q;
      if (!this.lm || this.lm.width !== src.width || this.lm.height !== src.height) {
        this.lm = SV.makeCanvas(src.width, src.height);
        this.lg = this.lm.getContext('2d');
      }
      var lg = this.lg, W = src.width, H = src.height;
      lg.setTransform(1, 0, 0, 1, 0, 0);
      lg.globalAlpha = 1;
      lg.globalCompositeOperation = 'copy';
      lg.drawImage(src, 0, 0);
      if (w.wet > 0) {
        lg.globalCompositeOperation = 'source-over';
        lg.globalAlpha = 0.34 * w.wet;
        lg.fillStyle = 'rgb(6,10,30)';
        lg.fillRect(0, 0, W, H);
        lg.globalAlpha = 1;
      }
      lg.globalCompositeOperation = 'lighter';
      if (F > 0.01) {
        lg.globalAlpha = Math.min(1, 0.9 * F);
        lg.fillStyle = 'rgb(200,215,255)';
        lg.fillRect(0, 0, W, H);
        lg.globalAlpha = 1;
      }
      // Stamps go on at whole pixels of the map, pre-scaled to their size there: blending
      // without resampling costs the software rasteriser a third as much, and half a pixel
      // of the map (two board units) is lost in a light 165 units wide.
      var m = night.scale;
      this.lmM = m;
      this.lmX = m * sc.mx;
      this.lmY = m * sc.my;
      for (i = 0; i < v.nEnt; i++) {
        e = v.ents[i];
        this.light(e.x, e.y, e.b.color, 165, (e.under ? 0.35 : 0.62) * L);
      }
      for (i = 0; i < game.shots.length; i++) { q = game.shots[i]; this.light(q.x, q.y, q.color, 190, 1); }
      for (i = 0; i < v.stray.length; i++) { q = v.stray[i]; this.light(q.x, q.y, q.color, 190, 1); }
      var s = game.shooter;
      this.light(s.x + 46 * Math.cos(s.angle), s.y + 46 * Math.sin(s.angle), s.cur, 190, 0.85);
      this.light(s.x, s.y, SV.LAMP, 105, 0.55);
      if (game.lotus) this.light(game.lotus.x, game.lotus.y, 0, 120, 0.7);
      for (i = 0; i < game.chains.length; i++) {
        var end = game.chains[i].path.end;
        this.light(end.x, end.y, 3, 95, 0.55);
        if (game.danger > 0.2) this.light(end.x, end.y, 0, 170, game.danger);
      }
      var rings = v.effects.rings;
      for (i = 0; i < rings.length; i++) {
        q = rings[i];
        var a = 1 - q.t / q.life;
        if (a > 0) this.light(q.x, q.y, q.k, 3 * q.to, a);
      }
      lg.globalAlpha = 1;
      lg.globalCompositeOperation = 'source-over';
      var g = v.g;
      g.globalCompositeOperation = 'multiply';
      v.ve(this.lm);
      g.globalCompositeOperation = 'source-over';
    }

    // One light stamp on the live map, centred on board point (x, y) to the nearest pixel.
    light(x, y, color, r, a) {
      var d = 2 * r * this.lmM, key = color * 65536 + Math.round(8 * d);
      var im = this.stamps.get(key);
      if (!im) im = still(this.stamps, key, lightStamp(color, d));
      var h = im.width / 2, lg = this.lg;
      lg.globalAlpha = a;
      lg.drawImage(im, Math.round(this.lmM * x + this.lmX - h), Math.round(this.lmM * y + this.lmY - h));
    }

    lamps(night) {
      var v = this.v, g = v.g, w = v.weather, L = w.lamp, clear = 1 - w.wet, t = v.t, i, l, A;
      var list = night.lamps;
      g.globalCompositeOperation = 'lighter';
      for (i = 0; i < list.length; i++) {
        l = list[i];
        A = flicker(t, l.p) * L;
        SV.drawLight(g, l.x, l.y, SV.LAMP, l.hut ? 17 : 30, 0.8 * A);
      }
      // Additive drawing is order-free, so the paper lanterns' flames come in a second pass.
      g.fillStyle = 'rgb(255,236,180)';
      for (i = 0; i < list.length; i++) {
        l = list[i];
        if (l.hut) continue;
        A = flicker(t, l.p) * L;
        if (A <= 0) continue;
        g.globalAlpha = Math.min(1, A);
        SV.disc(g, l.x, l.y, 2.6);
      }
      if (clear > 0) {
        g.fillStyle = '#cfe0ff';
        var stars = night.stars;
        for (i = 0; i < stars.length; i++) {
          var st = stars[i], sn = Math.max(0, Math.sin(t * st.v + st.p));
          A = sn * sn * sn * clear;
          if (A <= 0.03) continue;
          var z = st.s;
          g.globalAlpha = A;
          g.fillRect(st.x - z, st.y - 0.4 * z, 2 * z, 0.8 * z);
          g.fillRect(st.x - 0.4 * z, st.y - z, 0.8 * z, 2 * z);
        }
      }
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
    }
  }

  // A lamp's flicker at time t and phase p, read by both of its passes.
  function flicker(t, p) { return 0.75 + 0.18 * Math.sin(4 * t + p) + 0.07 * Math.sin(11 * t + 3 * p); }

  // Puts stamp canvas c into list (an array or a map) under key i, to be replaced by an
  // ImageBitmap of itself once that is made: the same pixels, and Chromium records a copy of
  // a bitmap in about half the time of a copy of a canvas.
  function still(list, i, c) {
    if (list instanceof Map) list.set(i, c); else list[i] = c;
    if (typeof createImageBitmap === 'function') {
      createImageBitmap(c).then(function (b) {
        if (list instanceof Map) list.set(i, b); else list[i] = b;
      }, function () { /* keep the canvas */ });
    }
    return c;
  }

  // The art's stamp of colour c (drawn by draw, glow or core) copied pixel for pixel.
  function copyStamp(draw, c, size) {
    var im = SV.makeCanvas(size, size);
    draw(im.getContext('2d'), size / 2, size / 2, c, size / 2, 1);
    return im;
  }

  // A light stamp resampled once to d pixels across, centred in a canvas of whole pixels.
  function lightStamp(color, d) {
    var n = Math.ceil(d) + 1, c = SV.makeCanvas(n, n);
    SV.drawLight(c.getContext('2d'), n / 2, n / 2, color, d / 2, 1);
    return c;
  }

  // Both night halos of one colour in one image: 256 pixels for the wide halo's 248 units,
  // so the near one keeps the glow stamp's own resolution.
  function nightHaloStamp(color) {
    var c = SV.makeCanvas(256, 256), x = c.getContext('2d');
    x.globalCompositeOperation = 'lighter';
    SV.drawGlow(x, 128, 128, color, 128, 0.3);
    SV.drawGlow(x, 128, 128, color, 64, 0.85);
    return c;
  }

  SV.Light = Light;
})(typeof window !== 'undefined' ? window : globalThis);
