// The light of the lanterns and lamps. By day a soft halo under every lantern; by night the
// live light map (the baked map plus the live lights of lanterns, shots, rings and a few more,
// multiplied over the scene), the lamps with their flames and the stars, the wide and near
// halos and the lanterns' flames. Built by the view and drawn at its places in the frame;
// reads the view's lantern entries, strays, clock, scene, weather and the effects' rings.
// Never changes the rules' state, the heads-up row or the effects. The day glows and the
// flames are copies of the art's stamps; the night halos and live lights are the same
// stamps' profiles summed in script into small maps (`Sum`).
(function (root) {
  'use strict';
  var SV = root.SV || (root.SV = {});

  var R = SV.R;

  class Light {
    constructor(view) {
      this.v = view;
      // The live light map.
      this.lm = null;
      this.lg = null;
      // Day glows and flames by colour, as copies of the art's stamps.
      this.glows = [];
      this.cores = [];
      // Light summed in script: the night halos, and the live lights of the light map, at
      // these map pixels per board unit (the quality step may lower them). The live lights are
      // wide and multiplied, so a coarser map serves them: the sum costs two thirds as much.
      this.haloFine = SV.Pace.RUNGS[0].halo;
      this.liveFine = SV.Pace.RUNGS[0].live;
      this.haloSum = new Sum();
      this.liveSum = new Sum();
      this.haloRamp = null;
      this.lightRamp = null;
      this.glowRgb = [];
      this.lightRgb = [];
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

    // The night's wide and near halos (124 units at 0.3 and 62 at 0.85 of the glow stamp),
    // summed in script into the halo map and added onto the frame in one upscaled copy: a
    // full river's 300 copies of 248 units across were most of a night frame's rasterising.
    // A sixteenth of a unit: the near halo is still four map pixels across, and summing 339
    // lanterns costs a third of what it did at an eighth.
    nightHalo(L) {
      var v = this.v, sum = this.haloSum, i, e;
      sum.begin(v.scene, this.haloFine);
      if (!this.haloRamp) this.haloRamp = table(SV.RAMPS.glow, function (at, f) { return 0.3 * at(f) + 0.85 * at(2 * f); });
      for (i = 0; i < v.nEnt; i++) {
        e = v.ents[i];
        if (!e.under) sum.add(e.x, e.y, 124, this.haloRamp, this.tint(SV.RAMPS.glow, e.b.color), L);
      }
      sum.draw(v.g);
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

    // The night's live light map: the baked map, darkened by rain and lit by lightning, plus
    // the live lights (lanterns, shots, the boat, the lotus, the whirlpools and the rings)
    // summed in script at a 24th of a board unit and added in one upscaled copy; then
    // multiplied over the scene. The lights are 95 to 200 units wide and soft to their edge,
    // so the coarse map loses nothing at play distance, and one copy replaces ~350 stamps.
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
      var sum = this.liveSum;
      sum.begin(sc, this.liveFine);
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
      lg.setTransform(night.scale, 0, 0, night.scale, night.scale * sc.mx, night.scale * sc.my);
      sum.draw(lg);
      lg.setTransform(1, 0, 0, 1, 0, 0);
      lg.globalCompositeOperation = 'source-over';
      var g = v.g;
      g.globalCompositeOperation = 'multiply';
      v.ve(this.lm);
      g.globalCompositeOperation = 'source-over';
    }

    // One live light of radius r board units on the live map, centred on board point (x, y).
    light(x, y, color, r, a) {
      if (!this.lightRamp) this.lightRamp = table(SV.RAMPS.light, function (at, f) { return at(f); });
      this.liveSum.add(x, y, r, this.lightRamp, this.tint(SV.RAMPS.light, color), a);
    }

    // The colour of a ramp for kind k, kept per ramp.
    tint(ramp, k) {
      var list = ramp === SV.RAMPS.glow ? this.glowRgb : this.lightRgb;
      return list[k] || (list[k] = ramp.rgb(k));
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

  // A ramp's profile as a table over the squared distance in radii, 0 to 1: one look-up per
  // map pixel instead of a square root and a search of the stops. Zero from STEPS on, with a
  // spare entry for a rounding past the edge.
  var STEPS = 512;
  function table(ramp, of) {
    var t = new Float32Array(STEPS + 2);
    for (var i = 0; i < STEPS; i++) t[i] = of(ramp.at, Math.sqrt(i / STEPS));
    return t;
  }

  // Additive light summed in script: an RGB float map over the scene's view at s map pixels
  // per board unit, written into a small canvas and added ('lighter') in one upscaled copy.
  // Each light is a ramp at its exact position, so no stamp is resampled or rounded.
  class Sum {
    constructor() {
      this.c = null;
      this.im = null;
      this.f = null;
      this.w = 0;
      this.h = 0;
      this.s = 0;
      this.x0 = 0;
      this.y0 = 0;
    }

    begin(sc, s) {
      var w = Math.ceil((SV.W + 2 * sc.mx) * s) + 1, h = Math.ceil((SV.H + 2 * sc.my) * s) + 1;
      if (w !== this.w || h !== this.h) {
        this.w = w;
        this.h = h;
        this.c = SV.makeCanvas(w, h);
        this.x = this.c.getContext('2d');
        this.im = this.x.createImageData(w, h);
        this.f = new Float32Array(3 * w * h);
        for (var i = 3; i < this.im.data.length; i += 4) this.im.data[i] = 255;
      } else {
        this.f.fill(0);
      }
      this.s = s;
      this.x0 = -sc.mx;
      this.y0 = -sc.my;
    }

    // A light of radius r board units at (x, y): colour rgb times the table's profile times a.
    add(x, y, r, tab, rgb, a) {
      if (!(a > 0)) return;
      var s = this.s, w = this.w, h = this.h, f = this.f;
      // Map pixel i's centre is board point x0 + (i + 0.5) / s.
      var cx = (x - this.x0) * s - 0.5, cy = (y - this.y0) * s - 0.5, rr = r * s, r2 = rr * rr;
      var j0 = Math.max(0, Math.ceil(cy - rr)), j1 = Math.min(h - 1, Math.floor(cy + rr));
      var k = STEPS / r2, k2 = 2 * k, R0 = rgb[0] * a, G0 = rgb[1] * a, B0 = rgb[2] * a;
      for (var j = j0; j <= j1; j++) {
        // Only the row's chord of the disc; the table index steps by a running difference.
        var dy = j - cy, dy2 = dy * dy, half = Math.sqrt(Math.max(0, r2 - dy2));
        var i0 = Math.max(0, Math.ceil(cx - half)), i1 = Math.min(w - 1, Math.floor(cx + half));
        var dx = i0 - cx, q = (dx * dx + dy2) * k, dq = (2 * dx + 1) * k, o = 3 * (j * w + i0);
        for (var i = i0; i <= i1; i++, o += 3) {
          var p = tab[q | 0];
          f[o] += R0 * p;
          f[o + 1] += G0 * p;
          f[o + 2] += B0 * p;
          q += dq;
          dq += k2;
        }
      }
    }

    // Adds the map onto g over the scene's view, under g's current transform.
    draw(g) {
      var f = this.f, d = this.im.data, n = this.w * this.h;
      for (var i = 0, o = 0; i < n; i++, o += 3) {
        d[4 * i] = f[o];
        d[4 * i + 1] = f[o + 1];
        d[4 * i + 2] = f[o + 2];
      }
      this.x.putImageData(this.im, 0, 0);
      g.globalCompositeOperation = 'lighter';
      g.drawImage(this.c, this.x0, this.y0, this.w / this.s, this.h / this.s);
      g.globalCompositeOperation = 'source-over';
    }
  }

  SV.Light = Light;
})(typeof window !== 'undefined' ? window : globalThis);
