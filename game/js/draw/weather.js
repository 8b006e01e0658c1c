// Weather visuals: rain that builds up and dries away, rings on the water, fog banks, a
// darkened sky, lightning with a delayed thunder call, gusts with leaves and wind streaks,
// and the lamp factor that dims every lantern's light. Reads the view's margins and its
// whole-view fill; all randomness is the page's
// own, so the look never touches the rules.
import { makeCanvas, TAU } from './art.js';
import { RAIN, STORM, WIND } from '../rules/levels.js';
import { H, W, clamp } from '../rules/path.js';

var LEAF = ['#c9a24a', '#8fb35a', '#e8c9a0'];

function rnd() { return Math.random(); }

class Weather {
  constructor(view) {
    this.v = view;
    this.boom = null;
    this.mist = null;
    this.sheet = null;
    // The share of drops and fog banks drawn: lowered by the shell's quality step.
    this.share = 1;
    this.clear();
  }

  clear() {
    this.kind = 0; this.look = 0; this.wet = 0; this.t = 0;
    this.flash = 0; this.after = 0; this.bolt = null; this.next = 5;
    this.drops = []; this.rings = []; this.fog = []; this.leaves = [];
    this.wind = 0; this.slant = 0.16;
  }

  get storm() { return this.look === STORM; }

  get lamp() {
    var t = this.t;
    var d = this.storm ? 0.26 + 0.12 * Math.max(0, Math.sin(0.9 * t)) * (0.6 + 0.4 * Math.sin(11 * t)) : 0.16;
    return 1 - this.wet * d - 0.14 * Math.abs(this.wind) * (0.6 + 0.4 * Math.sin(17 * t));
  }

  // A random spot anywhere in the current view, written into `o`.
  spot(o) {
    var mx = this.v.mx, my = this.v.my;
    o.x = rnd() * (W + 2 * mx) - mx;
    o.y = rnd() * (H + 2 * my) - my;
    return o;
  }

  set(kind) {
    this.kind = kind;
    if (!kind) return;
    this.look = kind;
    this.next = 4 + 4 * rnd();
    var mx = this.v.mx, my = this.v.my, i, o;
    var area = (W + 2 * mx) * (H + 2 * my) / (W * H);
    this.leaves = [];
    if (kind === STORM || kind === WIND) {
      for (i = Math.round(34 * area); i > 0; i--) {
        o = this.spot({});
        o.v = 260 + 380 * rnd(); o.p = TAU * rnd(); o.s = 4 + 5 * rnd();
        o.c = rnd() < 0.5 ? LEAF[0] : rnd() < 0.5 ? LEAF[1] : LEAF[2];
        this.leaves.push(o);
      }
    }
    if (kind === WIND) return;
    var storm = kind === STORM;
    this.drops = [];
    for (i = Math.round((storm ? 190 : 120) * area); i > 0; i--) {
      o = this.spot({}); o.v = 900 + 500 * rnd(); o.l = 16 + 20 * rnd();
      this.drops.push(o);
    }
    this.rings = [];
    for (i = Math.round((storm ? 46 : 30) * area); i > 0; i--) {
      o = this.spot({}); o.t = rnd();
      this.rings.push(o);
    }
    this.fog = [];
    for (i = storm ? 7 : 5; i > 0; i--) {
      o = this.spot({}); o.r = 170 + 150 * rnd(); o.v = 14 + 26 * rnd(); o.p = TAU * rnd();
      this.fog.push(o);
    }
  }

  update(dt, blow) {
    var mx = this.v.mx, my = this.v.my, w = W + 2 * mx, h = H + 2 * my, i, o;
    this.t += dt;
    var raining = this.kind === RAIN || this.kind === STORM;
    this.wet = clamp(this.wet + (raining ? dt : -dt) / 3, 0, 1);
    this.wind += (blow - this.wind) * Math.min(1, 3 * dt);
    var S = this.storm ? 0.34 : 0.16;
    this.slant += (S - 0.75 * this.wind - this.slant) * Math.min(1, 4 * dt);
    this.after = Math.max(0, this.after - dt / 1.6);

    // With motion reduced (the view's `calm`, set by the shell) lightning is a faint glow
    // and rain, leaves and fog move at 40 % of their speed.
    var calm = this.v.calm, m = calm ? 0.4 * dt : dt;
    var b = this.bolt;
    if (b) {
      b.t += dt;
      var a = b.t;
      this.flash = calm ? 0.12 * Math.max(0, 1 - a)
        : Math.min(1, a / 0.04) * Math.exp(-5.5 * a) + (a > 0.3 ? 0.45 * Math.exp(-6 * (a - 0.3)) : 0);
      if (!b.heard && a > b.far) {
        b.heard = true;
        if (this.boom) this.boom({ far: b.far });
      }
      if (a > 2.2) { this.bolt = null; this.flash = 0; }
    }
    if (this.kind === STORM && this.wet > 0.8 && !this.bolt && dt > 0) {
      this.next -= dt;
      if (this.next <= 0) this.strike();
    }

    var slant = this.slant, left = -mx - 20, right = W + mx + 20;
    for (i = 0; i < this.drops.length; i++) {
      o = this.drops[i];
      o.y += o.v * m;
      o.x -= o.v * m * slant;
      if (o.y > H + my) { o.y -= h + 40; o.x = rnd() * w - mx; }
      if (o.x < left) o.x += w + 40; else if (o.x > right) o.x -= w + 40;
    }
    var wind = this.wind, lift = Math.min(1, 0.2 + Math.abs(wind)), t = this.t;
    for (i = 0; i < this.leaves.length; i++) {
      o = this.leaves[i];
      o.x += o.v * wind * m;
      o.y += (18 + 60 * Math.sin(3 * t + o.p)) * m * lift;
      if (o.x < left) o.x += w + 40; else if (o.x > right) o.x -= w + 40;
      if (o.y > H + my + 20) o.y -= h + 40;
    }
    for (i = 0; i < this.rings.length; i++) {
      o = this.rings[i];
      o.t += 1.9 * dt;
      if (o.t > 1) { o.t = 0; this.spot(o); }
    }
    for (i = 0; i < this.fog.length; i++) {
      o = this.fog[i];
      o.x -= o.v * m;
      if (o.x < -mx - o.r) { o.x = W + mx + o.r; o.y = rnd() * h - my; }
    }
  }

  strike() {
    var mx = this.v.mx, my = this.v.my;
    var x = -mx + rnd() * (W + 2 * mx), y = -my - 10;
    var pts = [x, y], twig = [];
    for (;;) {
      if (y >= H * (0.45 + 0.3 * rnd())) break;
      x += 90 * (rnd() - 0.5); y += 24 + 46 * rnd();
      pts.push(x, y);
      if (rnd() < 0.3) {
        var side = rnd() < 0.5 ? -1 : 1, tx = x, ty = y, tw = [tx, ty];
        for (var j = 0; j < 3; j++) {
          tx += side * (14 + 34 * rnd()); ty += 16 + 26 * rnd();
          tw.push(tx, ty);
        }
        twig.push(tw);
      }
    }
    this.bolt = { t: 0, pts: pts, twig: twig, far: 0.25 + 1.1 * rnd(), heard: false };
    this.after = 1;
    this.next = 6 + 8 * rnd();
  }

  // foam is the view's CSS foam colour, built once per scene rather than every frame.
  ground(g, foam) {
    if (this.wet <= 0 || !this.rings.length) return;
    g.lineWidth = 1.4;
    g.strokeStyle = foam;
    var base = 0.5 * this.wet;
    for (var i = 0; i < this.rings.length; i++) {
      var o = this.rings[i], p = o.t;
      g.globalAlpha = base * (1 - p);
      g.beginPath();
      g.ellipse(o.x, o.y, 2 + 13 * p, 1.4 + 9 * p, 0, 0, TAU);
      g.stroke();
    }
    g.globalAlpha = 1;
  }

  sky(g, glow) {
    this.gale(g);
    var wet = this.wet, v = this.v, i, o;
    if (wet <= 0) return;
    this.veil(g, glow);
    if (this.drops.length) {
      g.globalAlpha = 0.34 * wet;
      g.strokeStyle = 'rgb(205,225,255)';
      g.lineWidth = 1.5;
      g.lineCap = 'round';
      g.beginPath();
      var slant = this.slant;
      for (i = Math.round(this.share * this.drops.length) - 1; i >= 0; i--) {
        o = this.drops[i];
        g.moveTo(o.x, o.y);
        g.lineTo(o.x + o.l * slant, o.y - o.l);
      }
      g.stroke();
    }
    if (this.flash > 0.01) {
      g.globalAlpha = Math.min(1, this.flash * (glow ? 0.34 : 0.5));
      v.phu('rgb(214,226,255)');
    }
    g.globalAlpha = 1;
    var b = this.bolt;
    if (b && b.t < 0.34 && !v.calm) {
      g.lineJoin = 'round';
      g.lineCap = 'round';
      g.globalAlpha = 1 - b.t / 0.34;
      for (var k = 0; k < BOLT.length; k += 2) {
        g.strokeStyle = BOLT[k + 1];
        g.lineWidth = BOLT[k];
        g.beginPath(); line(g, b.pts); g.stroke();
        g.lineWidth = BOLT[k] / 2;
        g.beginPath();
        for (i = 0; i < b.twig.length; i++) line(g, b.twig[i]);
        g.stroke();
      }
      g.globalAlpha = 1;
    }
  }

  // The darkened sky and the fog banks over it, both plain source-over, are one layer: drawn
  // at an eighth of a board unit into a clear canvas and laid over the frame in one upscaled
  // copy. The banks are 500 to 960 units wide and soft throughout, and over is associative,
  // so the look is the same for one full-view copy instead of a fill and seven wide ones.
  veil(g, glow) {
    var v = this.v, wet = this.wet, mx = v.mx, my = v.my, s = 1 / 8, i, o;
    var w = Math.ceil((W + 2 * mx) * s) + 1, h = Math.ceil((H + 2 * my) * s) + 1;
    var c = this.sheet;
    if (!c || c.width !== w || c.height !== h) c = this.sheet = makeCanvas(w, h);
    var x = c.getContext('2d');
    x.setTransform(1, 0, 0, 1, 0, 0);
    x.globalCompositeOperation = 'copy';
    var dim = this.storm ? 0.4 + 0.14 * this.after : 0.24;
    x.globalAlpha = Math.min(1, dim * wet * (glow ? 0.35 : 1));
    x.fillStyle = 'rgb(10,16,40)';
    x.fillRect(0, 0, w, h);
    x.globalCompositeOperation = 'source-over';
    x.setTransform(s, 0, 0, s, s * mx, s * my);
    var mist = this.mist || (this.mist = makeMist());
    var fa = wet * (glow ? 0.2 : 0.34), n = Math.ceil(this.share * this.fog.length);
    for (i = 0; i < n; i++) {
      o = this.fog[i];
      x.globalAlpha = fa * (0.75 + 0.25 * Math.sin(0.5 * this.t + o.p));
      x.drawImage(mist, o.x - 1.5 * o.r, o.y - 0.7 * o.r, 3 * o.r, 1.4 * o.r);
    }
    // Copied unsmoothed: the layer changes by under 1/255 from one map pixel to the next,
    // so its 8-unit squares never show, and software rasterising samples it in a sixth of
    // the time of a smoothed upscale of the whole view.
    g.globalAlpha = 1;
    g.imageSmoothingEnabled = false;
    g.drawImage(c, -mx, -my, w / s, h / s);
    g.imageSmoothingEnabled = true;
  }

  gale(g) {
    var wind = this.wind, f = Math.abs(wind);
    if (f < 0.02 || !this.leaves.length) return;
    var s = wind < 0 ? -1 : 1, t = this.t, mx = this.v.mx, my = this.v.my;
    var w = W + 2 * mx, h = H + 2 * my, i, o;
    g.lineCap = 'round';
    g.lineWidth = 2;
    g.globalAlpha = Math.min(1, 0.3 * f);
    g.strokeStyle = 'rgb(230,240,255)';
    g.beginPath();
    for (i = 0; i < 16; i++) {
      var x = ((397 * i + s * t * (900 + 37 * i)) % w + w) % w - mx;
      var y = (211 * i) % h - my + 12 * Math.sin(2 * t + i);
      g.moveTo(x, y);
      g.bezierCurveTo(x - 50 * s, y - 9, x - 90 * s, y + 9, x - s * (130 + 30 * (i % 4)), y);
    }
    g.stroke();
    // Leaves of one colour share one path; their overlap order is invisible at this size.
    g.globalAlpha = Math.min(1, 1.4 * f);
    for (var c = 0; c < LEAF.length; c++) {
      g.fillStyle = LEAF[c];
      g.beginPath();
      for (i = 0; i < this.leaves.length; i++) {
        o = this.leaves[i];
        if (o.c !== LEAF[c]) continue;
        var ry = o.s * (0.25 + 0.3 * Math.abs(Math.sin(6 * t + o.p)));
        g.moveTo(o.x + o.s * Math.cos(5 * t + o.p), o.y + o.s * Math.sin(5 * t + o.p));
        g.ellipse(o.x, o.y, o.s, ry, 5 * t + o.p, 0, TAU);
      }
      g.fill();
    }
    g.globalAlpha = 1;
  }
}

// Three passes of the bolt: width, colour.
var BOLT = [15, 'rgba(140,170,255,.25)', 6, 'rgba(190,210,255,.6)', 2.4, '#fff'];

function line(g, p) {
  g.moveTo(p[0], p[1]);
  for (var i = 2; i < p.length; i += 2) g.lineTo(p[i], p[i + 1]);
}

function makeMist() {
  var c = makeCanvas(128, 128), x = c.getContext('2d');
  var gr = x.createRadialGradient(64, 64, 0, 64, 64, 64);
  gr.addColorStop(0, 'rgba(150,168,196,1)');
  gr.addColorStop(0.5, 'rgba(150,168,196,.5)');
  gr.addColorStop(1, 'rgba(150,168,196,0)');
  x.fillStyle = gr;
  x.fillRect(0, 0, 128, 128);
  return c;
}

export { Weather };
