// The light of the lanterns and lamps. By day a soft halo under every lantern; by night the
// live light map (the baked map plus the live lights of lanterns, shots, rings and a few more,
// multiplied over the scene), the lamps with their flames and the stars, the wide and near
// halos and the lanterns' flames. Built by the view and drawn at its places in the frame;
// reads the view's lantern entries, strays, clock, scene, weather and the effects' rings.
// Never changes the rules' state, the heads-up row or the effects. The day glows and the
// flames are copies of the art's stamps; the night halos and live lights are the same
// stamps' profiles summed in script into small maps (`Sum`), in a worker once `Light.far`
// has started one: this module, loaded as a module worker, sums them there and makes both
// maps at the canvas's size.
import { disc, drawCore, drawGlow, drawLight, LAMP, makeCanvas, RAMPS } from './art.js';
import { Pace } from './pace.js';
import { H, R, W } from '../rules/path.js';

// The grid of the two maps laid over the frame unsmoothed (the live light map and the halo
// map): a pixel per two board units. Their light changes by a few 255ths at most from one
// pixel to the next, so the squares never show (within 7/255 of a smoothed upscale of each
// map over the whole view), and without a GPU an unsmoothed copy of the view rasterises in
// a fraction of the time of a smoothed one.
var MAP = 0.5;

function mapFor(sc) {
  return makeCanvas(Math.round((W + 2 * sc.mx) * MAP), Math.round((H + 2 * sc.my) * MAP));
}

// Map c laid over the view unsmoothed with blend op.
function lay(v, c, op) {
  var g = v.g;
  g.globalCompositeOperation = op;
  g.imageSmoothingEnabled = false;
  v.ve(c);
  g.imageSmoothingEnabled = true;
  g.globalCompositeOperation = 'source-over';
}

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
    this.haloFine = Pace.RUNGS[0].halo;
    this.liveFine = Pace.RUNGS[0].live;
    this.haloSum = new Sum(null);
    this.liveSum = new Sum(null);
    this.far = new Far();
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
      if (!e.under) g.drawImage(list[c] || still(list, c, copyStamp(drawGlow, c, 128)), e.x - r, e.y - r, 2 * r, 2 * r);
    }
    g.globalAlpha = 1;
    g.globalCompositeOperation = 'source-over';
  }

  // The night's wide and near halos (124 units at 0.3 and 62 at 0.85 of the glow stamp),
  // summed in script into the halo map, upscaled onto the finer grid (MAP) and added onto
  // the frame in one unsmoothed copy: a
  // full river's 300 copies of 248 units across were most of a night frame's rasterising.
  // A sixteenth of a unit: the near halo is still four map pixels across, and summing 339
  // lanterns costs a third of what it did at an eighth.
  nightHalo(L) {
    var v = this.v, sum = this.haloSum, i, e;
    sum.begin(v.scene, this.haloFine);
    if (!sum.tab) sum.tab = table(RAMPS.glow, function (at, f) { return 0.3 * at(f) + 0.85 * at(2 * f); });
    for (i = 0; i < v.nEnt; i++) {
      e = v.ents[i];
      if (!e.under) sum.add(e.x, e.y, 124, this.tint(RAMPS.glow, e.b.color), L);
    }
    var sc = v.scene;
    if (this.far.used) {
      layWide(v, this.far.got.halo, 'lighter');
    } else {
      if (this.hcFor !== sc) {
        this.hcFor = sc;
        this.hc = mapFor(sc);
        this.hg = this.hc.getContext('2d');
      }
      darkMap(this.hg);
      sum.draw(this.hg, sc);
      lay(v, this.hc, 'lighter');
    }
    this.far.post(this, v);
  }

  // Each flame is a copy of a stamp of its colour's core made at the flame's size in canvas
  // pixels and at its place within a pixel (to a quarter, PHASES), laid unscaled and
  // unsmoothed on a whole pixel: without a GPU a scaled, smoothed copy rasterises several
  // times slower, and the flame lands within an eighth of a pixel of its place. The frame's
  // transform is a scale and a shift.
  flames(L) {
    var v = this.v, g = v.g, t = v.t, m = g.getTransform(), k = m.a, r = R * k, Q = PHASES;
    if (this.coreK !== k) {
      this.coreK = k;
      this.cores = new Map();
    }
    var list = this.cores;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.imageSmoothingEnabled = false;
    g.globalCompositeOperation = 'lighter';
    for (var i = 0; i < v.nEnt; i++) {
      var e = v.ents[i], c = e.b.color;
      if (e.under) continue;
      var x = m.e + k * e.x - r, y = m.f + k * e.y - r, ix = Math.floor(x), iy = Math.floor(y);
      var fx = Math.round((x - ix) * Q), fy = Math.round((y - iy) * Q);
      if (fx === Q) { ix++; fx = 0; }
      if (fy === Q) { iy++; fy = 0; }
      var key = (c * Q + fy) * Q + fx;
      // The flicker's phase is the lantern's own spin, drawn from its game's seeded stream:
      // ids count every lantern the page has made, so they would tie a frame to the games before it.
      g.globalAlpha = (0.62 + 0.1 * Math.sin(5 * t + e.b.spin)) * L;
      g.drawImage(list.get(key) || still(list, key, flameStamp(c, r, fx / Q, fy / Q)), ix, iy);
    }
    g.globalAlpha = 1;
    g.imageSmoothingEnabled = true;
    g.globalCompositeOperation = 'source-over';
    g.setTransform(m);
  }

  // The night's live light map, on the finer grid (MAP): the baked map, darkened by rain and
  // lit by lightning, plus the live lights (lanterns, shots, the boat, the lotus, the
  // whirlpools and the rings) summed in script at a 24th of a board unit and added in one
  // upscaled copy; then multiplied over the scene unsmoothed. The lights are 95 to 200 units wide and soft to their edge,
  // so the coarse map loses nothing at play distance, and one copy replaces ~350 stamps.
  shine(game, night) {
    var v = this.v, sc = v.scene, w = v.weather, L = w.lamp, F = w.flash, i, e, q;
    if (this.lmFor !== sc) {
      // The baked map, upscaled once per scene to the finer grid.
      this.lmFor = sc;
      this.lm = mapFor(sc);
      this.lg = this.lm.getContext('2d');
      this.lb = mapFor(sc);
      this.lb.getContext('2d').drawImage(night.light, 0, 0, this.lb.width, this.lb.height);
    }
    this.wet = w.wet;
    this.flash = F;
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
    this.light(s.x, s.y, LAMP, 105, 0.55);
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
    if (this.far.ready(v)) {
      layWide(v, this.far.got.live, 'multiply');
      return;
    }
    baseLight(this.lg, this.lb, w.wet, F);
    sum.draw(this.lg, sc);
    lay(v, this.lm, 'multiply');
  }

  // One live light of radius r board units on the live map, centred on board point (x, y).
  light(x, y, color, r, a) {
    var sum = this.liveSum;
    if (!sum.tab) sum.tab = table(RAMPS.light, function (at, f) { return at(f); });
    sum.add(x, y, r, this.tint(RAMPS.light, color), a);
  }

  // The colour of a ramp for kind k, kept per ramp.
  tint(ramp, k) {
    var list = ramp === RAMPS.glow ? this.glowRgb : this.lightRgb;
    return list[k] || (list[k] = ramp.rgb(k));
  }

  lamps(night) {
    var v = this.v, g = v.g, w = v.weather, L = w.lamp, clear = 1 - w.wet, t = v.t, i, l, A;
    var list = night.lamps;
    g.globalCompositeOperation = 'lighter';
    for (i = 0; i < list.length; i++) {
      l = list[i];
      A = flicker(t, l.p) * L;
      drawLight(g, l.x, l.y, LAMP, l.hut ? 17 : 30, 0.8 * A);
    }
    // Additive drawing is order-free, so the paper lanterns' flames come in a second pass.
    g.fillStyle = 'rgb(255,236,180)';
    for (i = 0; i < list.length; i++) {
      l = list[i];
      if (l.hut) continue;
      A = flicker(t, l.p) * L;
      if (A <= 0) continue;
      g.globalAlpha = Math.min(1, A);
      disc(g, l.x, l.y, 2.6);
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

// Places within a pixel, per axis, that the flames' stamps are made at.
var PHASES = 4;

// The core stamp of colour c at radius r canvas pixels, its centre dx, dy past the middle of
// its first pixel row and column, with room for the shift.
function flameStamp(c, r, dx, dy) {
  var im = makeCanvas(Math.ceil(2 * r) + 1, Math.ceil(2 * r) + 1);
  drawCore(im.getContext('2d'), r + dx, r + dy, c, r, 1);
  return im;
}

// The art's stamp of colour c (drawn by draw, glow or core) copied pixel for pixel.
function copyStamp(draw, c, size) {
  var im = makeCanvas(size, size);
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
// Each light is a ramp at its exact position, so no stamp is resampled or rounded. A frame
// lists its lights (`add`); the sum is made here (`draw`), or in the worker (see `Far`).
var LIGHT_KEYS = 6;
class Sum {
  constructor(tab) {
    this.tab = tab;
    this.id = ++sums;
    this.c = null;
    this.im = null;
    this.f = null;
    this.m = { w: 0, h: 0, s: 0, x0: 0, y0: 0 };
    this.list = new Float32Array(LIGHT_KEYS * 64);
    this.n = 0;
  }

  begin(sc, s) {
    var m = this.m, w = Math.ceil((W + 2 * sc.mx) * s) + 1, h = Math.ceil((H + 2 * sc.my) * s) + 1;
    if (w !== m.w || h !== m.h) {
      this.c = makeCanvas(w, h);
      this.x = this.c.getContext('2d');
      this.im = this.x.createImageData(w, h);
      this.f = new Float32Array(3 * w * h);
      for (var i = 3; i < this.im.data.length; i += 4) this.im.data[i] = 255;
    }
    m.w = w;
    m.h = h;
    m.s = s;
    m.x0 = -sc.mx;
    m.y0 = -sc.my;
    this.n = 0;
  }

  // A light of radius r board units at (x, y): colour rgb times the table's profile times a.
  add(x, y, r, rgb, a) {
    if (!(a > 0)) return;
    var o = LIGHT_KEYS * this.n++, l = this.list;
    if (o + LIGHT_KEYS > l.length) {
      l = new Float32Array(2 * l.length);
      l.set(this.list);
      this.list = l;
    }
    l[o] = x; l[o + 1] = y; l[o + 2] = r;
    l[o + 3] = rgb[0] * a; l[o + 4] = rgb[1] * a; l[o + 5] = rgb[2] * a;
  }

  // Sums the listed lights here and adds them onto map context g of scene sc.
  draw(g, sc) {
    sumLights(this.f, this.m, this.tab, this.list, this.n);
    toPixels(this.f, this.im.data, this.m.w * this.m.h);
    this.x.putImageData(this.im, 0, 0);
    addSum(g, this.c, this.m, sc.mx, sc.my);
  }

  // The list and geometry for the worker, copied.
  post() {
    var m = this.m;
    return { m: { w: m.w, h: m.h, s: m.s, x0: m.x0, y0: m.y0 }, tab: this.tab, list: this.list.slice(0, LIGHT_KEYS * this.n), n: this.n };
  }
}

// The worker's part of a night frame, once `Light.far` has started it: from the frame's two
// lists of lights (and the scene's baked map, sent once) it sums both maps, makes them as a
// frame does here (`baseLight`, `darkMap`, `addSum`) and widens each to the canvas's size,
// unsmoothed, under the frame's transform (`widen`). The next frame lays the two copies
// unscaled (`layWide`): a sixtieth of a second behind, the same pixels as a frame made here,
// and the page's thread only lists. Without a GPU the two smoothed upscales of the sums onto
// the map grid and the two unsmoothed upscales of the maps over the frame were each a pass
// at several nanoseconds a pixel. A frame of a scene or canvas the copies were not made for,
// or shaken off the board's place, makes its maps here.
class Far {
  constructor() {
    this.id = ++sums;
    this.seq = 0;
    this.waiting = false;
    // The newest copies ({ live, halo }), the geometry and scene they were made for, the
    // scene whose baked map the worker holds, and whether this frame lays the copies.
    this.got = null;
    this.gotFor = '';
    this.gotScene = null;
    this.asked = null;
    this.sent = null;
    this.used = false;
  }

  // The canvas, its scale, margins and the scene's margins.
  key(v) {
    return v.cv.width + 'x' + v.cv.height + ':' + v.k + ':' + v.mx + ':' + v.my + ':' + v.scene.mx + ':' + v.scene.my;
  }

  // Whether this frame lays the worker's copies: they were made for this geometry and scene,
  // and the frame stands at the board's place.
  ready(v) {
    var m = v.g.getTransform(), k = v.k;
    var plain = m.a === k && m.d === k && m.b === 0 && m.c === 0 && m.e === k * v.mx && m.f === k * v.my;
    this.used = plain && !!this.got && this.gotScene === v.scene && this.gotFor === this.key(v);
    return this.used;
  }

  // Sends this frame's lists, unless an answer is awaited.
  post(light, v) {
    if (!far || this.waiting || typeof createImageBitmap !== 'function') return;
    var self = this, sc = v.scene, key = this.key(v);
    var msg = { id: this.id, seq: ++this.seq, night: {
      wet: light.wet, flash: light.flash, mx: sc.mx, my: sc.my, mw: light.lm.width, mh: light.lm.height,
      live: light.liveSum.post(), halo: light.haloSum.post(),
      wide: { w: v.cv.width, h: v.cv.height, k: v.k, mx: v.mx, my: v.my, x: -sc.mx, y: -sc.my, bw: W + 2 * sc.mx, bh: H + 2 * sc.my },
    } };
    this.waiting = true;
    function send(b) {
      if (!far) { if (b) b.close(); self.waiting = false; return; }
      msg.night.base = b;
      far.wait[self.id] = self;
      self.asked = { key: key, scene: sc };
      far.w.postMessage(msg, b ? [b] : []);
    }
    if (this.sent === sc) { send(null); return; }
    createImageBitmap(light.lb).then(function (b) { self.sent = sc; send(b); }, function () { self.waiting = false; });
  }

  // The worker's answer to post number seq: the two copies, or null when it failed.
  answer(seq, data) {
    this.waiting = false;
    if (!data || !this.asked) { this.sent = null; return; }
    if (this.got) { this.got.live.close(); this.got.halo.close(); }
    this.got = data;
    this.gotFor = this.asked.key;
    this.gotScene = this.asked.scene;
  }
}

// The live light map's own part on map context lg: the baked map lb, darkened by rain (wet)
// and lit by lightning (flash F).
function baseLight(lg, lb, wet, F) {
  var W = lg.canvas.width, H = lg.canvas.height;
  lg.setTransform(1, 0, 0, 1, 0, 0);
  lg.globalAlpha = 1;
  lg.globalCompositeOperation = 'copy';
  lg.drawImage(lb, 0, 0);
  if (wet > 0) {
    lg.globalCompositeOperation = 'source-over';
    lg.globalAlpha = 0.34 * wet;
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
}

// The halo map's ground on map context hg: black.
function darkMap(hg) {
  hg.setTransform(1, 0, 0, 1, 0, 0);
  hg.globalCompositeOperation = 'copy';
  hg.fillStyle = '#000';
  hg.fillRect(0, 0, hg.canvas.width, hg.canvas.height);
}

// Sum canvas c of geometry m added onto map context g of a scene with margins mx, my.
function addSum(g, c, m, mx, my) {
  var S = MAP;
  g.setTransform(S, 0, 0, S, S * mx, S * my);
  g.globalCompositeOperation = 'lighter';
  g.drawImage(c, m.x0, m.y0, m.w / m.s, m.h / m.s);
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.globalCompositeOperation = 'source-over';
}

// A widened copy laid over the frame unscaled with blend op.
function layWide(v, b, op) {
  var g = v.g, m = g.getTransform();
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.globalCompositeOperation = op;
  g.drawImage(b, 0, 0);
  g.globalCompositeOperation = 'source-over';
  g.setTransform(m);
}

// The sum of n listed lights into float map f of geometry m, cleared first.
function sumLights(f, m, tab, list, n) {
  var s = m.s, w = m.w, h = m.h;
  f.fill(0);
  for (var l = 0; l < n * LIGHT_KEYS; l += LIGHT_KEYS) {
    // Map pixel i's centre is board point x0 + (i + 0.5) / s.
    var cx = (list[l] - m.x0) * s - 0.5, cy = (list[l + 1] - m.y0) * s - 0.5, rr = list[l + 2] * s, r2 = rr * rr;
    var j0 = Math.max(0, Math.ceil(cy - rr)), j1 = Math.min(h - 1, Math.floor(cy + rr));
    var k = STEPS / r2, k2 = 2 * k, R0 = list[l + 3], G0 = list[l + 4], B0 = list[l + 5];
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
}

// Float map f of n pixels into RGBA bytes d, whose alpha is left as it is.
function toPixels(f, d, n) {
  for (var i = 0, o = 0; i < n; i++, o += 3) {
    d[4 * i] = f[o];
    d[4 * i + 1] = f[o + 1];
    d[4 * i + 2] = f[o + 2];
  }
}

// The summing worker, once started: this same script in a Web Worker, and the sums awaiting
// an answer by id. On any failure every sum goes back to summing on this thread. `url` is
// this module's own address unless a page serves it elsewhere.
var far = null, sums = 0;
Light.far = function (url) {
  if (far || typeof Worker !== 'function') return;
  try {
    far = { w: new Worker(url || import.meta.url, { type: 'module' }), wait: {} };
  } catch (err) {
    far = null;
    return;
  }
  far.w.onmessage = function (e) {
    var a = e.data, sum = far && far.wait[a.id];
    if (!sum) return;
    delete far.wait[a.id];
    sum.answer(a.seq, a.data);
  };
  far.w.onerror = function (e) {
    if (e && e.preventDefault) e.preventDefault();
    var wait = far ? far.wait : {};
    if (far) far.w.terminate();
    far = null;
    for (var id in wait) wait[id].answer(0, null);
  };
};

// In a worker (this module loaded as one): a night frame's maps (see `Far`), each part on
// canvases kept per poster.
function night(q) {
  // One light draws at a time: a new one (a palette chosen) frees the canvases of the last.
  if (!kept[q.id]) kept = {};
  var o = q.night, st = kept[q.id] || (kept[q.id] = {});
  if (o.base) {
    if (st.base) st.base.close();
    st.base = o.base;
  }
  if (!st.base) { globalThis.postMessage({ id: q.id, seq: q.seq, data: null }); return; }
  var lg = canvasIn(st, 'lm', o.mw, o.mh), hg = canvasIn(st, 'hc', o.mw, o.mh);
  baseLight(lg, st.base, o.wet, o.flash);
  addSum(lg, sumIn(st, 'live', o.live), o.live.m, o.mx, o.my);
  darkMap(hg);
  addSum(hg, sumIn(st, 'halo', o.halo), o.halo.m, o.mx, o.my);
  var live = widen(canvasIn(st, 'wl', o.wide.w, o.wide.h), lg.canvas, o.wide);
  var halo = widen(canvasIn(st, 'wh', o.wide.w, o.wide.h), hg.canvas, o.wide);
  globalThis.postMessage({ id: q.id, seq: q.seq, data: { live: live, halo: halo } }, [live, halo]);
}

// The 2D context of st's canvas named key, made or resized to w x h.
function canvasIn(st, key, w, h) {
  var c = st[key];
  if (!c || c.width !== w || c.height !== h) c = st[key] = new OffscreenCanvas(w, h);
  return c.getContext('2d');
}

// Posted list p summed into st's sum canvas named key, alpha opaque.
function sumIn(st, key, p) {
  var m = p.m, n = m.w * m.h, x = canvasIn(st, key, m.w, m.h), f = st[key + 'f'];
  if (!f || f.length !== 3 * n) {
    f = st[key + 'f'] = new Float32Array(3 * n);
    st[key + 'i'] = x.createImageData(m.w, m.h);
    for (var i = 3; i < 4 * n; i += 4) st[key + 'i'].data[i] = 255;
  }
  sumLights(f, m, p.tab, p.list, p.n);
  toPixels(f, st[key + 'i'].data, n);
  x.putImageData(st[key + 'i'], 0, 0);
  return x.canvas;
}

// Map c widened onto context x of the canvas's size, unsmoothed, under the frame's
// transform as `lay` lays it; handed over as a bitmap.
function widen(x, c, o) {
  x.setTransform(1, 0, 0, 1, 0, 0);
  x.clearRect(0, 0, o.w, o.h);
  x.imageSmoothingEnabled = false;
  x.setTransform(o.k, 0, 0, o.k, o.k * o.mx, o.k * o.my);
  x.drawImage(c, o.x, o.y, o.bw, o.bh);
  return x.canvas.transferToImageBitmap();
}

var kept = {};
if (typeof globalThis.WorkerGlobalScope !== 'undefined') {
  globalThis.onmessage = function (e) { if (e.data && e.data.night) night(e.data); };
}

export { Light };
