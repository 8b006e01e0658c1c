// The frame renderer: draws the running game onto the page's canvas once per display
// frame, in a fixed order, from the rules' public state (which it only reads). It owns the
// canvas size and scale, the two-entry cache of baked scenes, the ones baked ahead and the
// one a level started before it was ready waits on (drawing nothing meanwhile), the frame
// order and what is drawn in it straight from the game (the lanterns, shots, aim guide,
// fireflies and the edge glows; the water, whirlpools and lotus through water.js). Four
// objects it builds draw their parts at their places in the frame, reading the same state: the weather (weather.js), the heads-up row
// (hud.js), the effects that answer the game's events (effects.js) and the light of
// lanterns and lamps (light.js). Costly images come from the art script, made once and
// copied; the few gradients it needs are built once and reused.
import { COLORS, disc, drawBall, drawBallFrom, drawCore, drawGlow, drawPowerIcon, makeCanvas, palette, setPalette, TAU } from './art.js';
import { bakeScene, bakeSlices, CUA_SONG } from './scene.js';
import { lotus, water, whirl } from './water.js';
import { drawShooter } from './boat.js';
import { Effects } from './effects.js';
import { Hud } from './hud.js';
import { Light } from './light.js';
import { H, R, W, clamp, lerp, rng } from '../rules/path.js';
import { Weather } from './weather.js';

function rnd() { return Math.random(); }

// Large text: every text on the board a fifth larger, as the stylesheet's .bigtext makes
// the screens' type.
export const BIG_TEXT = 1.2;

// Milliseconds of a patient bake run in each frame it holds: with the frame drawing nothing
// else, the interval stays near two display frames.
var WAIT_MS = 20;

class View {
  constructor(cv) {
    this.cv = cv;
    this.g = cv.getContext('2d', { alpha: false });
    this.t = 0;
    this.scenes = new Map();
    // Scenes baked ahead in slices, in two slots worked on in order: the level most likely
    // started from the screen shown, then one the shell wants less soon.
    this.jobs = [null, null];
    // The bake of a level started patiently, its key, and the key of the scene on show; the
    // shell's hook called with each scene taken up.
    this.wait = null;
    this.shown = '';
    this.onScene = null;
    // Scenes baked in one go, each a stall of its frame: the pacing record reads it.
    this.bakes = 0;
    this.o = { x: 0, y: 0, tx: 0, ty: 0 };
    this.mx = 0;
    this.my = 0;
    this.weather = new Weather(this);
    this.hud = new Hud(this);
    this.effects = new Effects(this);
    this.light = new Light(this);
    this.stray = [];
    this.bay = [];
    this.k = 0;
    this.hen = null;
    this.level = null;
    this.scene = null;
    this.streaks = [];
    this.flies = [];
    // Set by the shell: the compact layout of a phone, a full-screen button on show, and
    // the size of every text on the board (BIG_TEXT with large text, else 1).
    this.small = false;
    this.canFull = false;
    this.big = 1;
    // Off while the game plays behind the menu: no floating texts then.
    this.words = true;
    // Set by the shell's settings: the long aim guide, and motion reduced.
    this.aimLong = false;
    this.calm = false;
    this.hit = {};
    // Reused per frame: lantern entries, and gradients that never change.
    this.ents = [];
    this.nEnt = 0;
    this.mat = [1, 0, 0, 1, 0, 0];
    this.foam = '';
    this.pools = new Map();
    this.edges = new Map();
    this.lotusFill = null;
    this.th = null;
  }

  // ------------------------------------------------------------------ size and scenes

  resize(cssW, dpr, mx, my) {
    var k = Math.min(2 * W, Math.round(cssW * dpr)) / W;
    var w = Math.round((W + 2 * mx) * k), h = Math.round((H + 2 * my) * k);
    if (this.cv.width === w && this.cv.height === h && k === this.k && mx === this.mx && my === this.my) return;
    this.cv.width = w;
    this.cv.height = h;
    this.k = k;
    this.mx = mx;
    this.my = my;
    if (this.hen) clearTimeout(this.hen);
    this.hen = null;
    // Dragging a window resizes continuously: bake once the size has been still a while.
    if (this.level) {
      var self = this;
      this.hen = setTimeout(function () { self.hen = null; self.nen(); }, 120);
    }
  }

  key(level) { return level.index + (level.glow ? 'd' : ''); }

  // The scale a scene is baked at for the current canvas.
  bakeK() { return Math.min(2, Math.max(1, this.k)); }

  fits(sc) { return sc.mx >= this.mx && sc.my >= this.my; }

  // Takes up the current level's scene: cached, baked ahead, or baked now. Patient, a scene
  // not ready is baked in slices over the next frames instead (see `waiting`).
  nen(patient) {
    var key = this.key(this.level), sc = this.scenes.get(key), job;
    if (sc && this.fits(sc)) { this.use(key, sc); return; }
    job = this.jobFor(key) || (this.wait && this.wait.key === key && this.fits(this.wait) ? this.wait : null);
    if (patient && !(job && job.scene)) { this.wait = job || this.job(this.level); return; }
    if (job) {
      while (!job.scene) slice(job);
      sc = job.scene;
    } else {
      sc = bakeScene(this.level, this.bakeK(), Math.ceil(this.mx), Math.ceil(this.my));
      this.bakes++;
    }
    this.use(key, sc);
  }

  // A scene new to the cache evicts the one baked earliest of two.
  use(key, sc) {
    if (this.scenes.get(key) !== sc) {
      this.scenes.delete(key);
      if (this.scenes.size > 1) this.scenes.delete(this.scenes.keys().next().value);
      this.scenes.set(key, sc);
    }
    for (var i = 0; i < this.jobs.length; i++) if (this.jobs[i] && this.jobs[i].key === key) this.jobs[i] = null;
    this.wait = null;
    this.scene = sc;
    this.shown = key;
    this.foam = 'rgb(' + sc.theme.foam + ')';
    if (this.onScene) this.onScene(sc);
  }

  job(level) {
    var k = this.bakeK(), mx = Math.ceil(this.mx), my = Math.ceil(this.my);
    return { key: this.key(level), k: k, mx: mx, my: my, it: bakeSlices(level, k, mx, my), scene: null };
  }

  // A level started patiently whose scene is still being baked: nothing is drawn (the
  // canvas keeps the last frame) and the shell holds the rules' clock.
  get waiting() { return !!this.wait && this.shown !== this.wait.key; }

  // Bakes the scene of a level about to start ahead, in slices (ahead, once a frame while a
  // screen is up), so that its start finds the scene ready instead of freezing a frame for
  // the whole bake. One level per slot (0 unless given): a new one drops the slot's last
  // unless it is the same.
  prepare(level, slot) {
    var key = this.key(level), sc = this.scenes.get(key);
    if ((sc && this.fits(sc)) || this.jobFor(key)) return;
    this.jobs[slot || 0] = this.wait && this.wait.key === key && this.fits(this.wait) ? this.wait : this.job(level);
  }

  jobFor(key) {
    for (var i = 0; i < this.jobs.length; i++) {
      var job = this.jobs[i];
      if (job && job.key === key && this.fits(job)) return job;
    }
    return null;
  }

  // Runs slices of the scenes baked ahead, slot by slot, for up to ms milliseconds (at least
  // one slice).
  ahead(ms) {
    var end = performance.now() + ms;
    for (var i = 0; i < this.jobs.length; i++) {
      var job = this.jobs[i];
      if (!job) continue;
      while (!job.scene) {
        slice(job);
        if (performance.now() >= end) return;
      }
    }
  }

  // Runs slices of the patient bake for up to ms milliseconds (at least one slice).
  bake(ms) {
    var job = this.wait, end = performance.now() + ms;
    while (!job.scene) {
      slice(job);
      if (performance.now() >= end) break;
    }
    if (job.scene) this.use(job.key, job.scene);
  }

  // Patient (the shell's level starts), a scene not baked yet is baked in slices over the
  // next frames rather than in one freeze now.
  setLevel(level, patient) {
    this.level = level;
    // A level's animation starts from its own clock: its frames never depend on what played before.
    this.t = 0;
    this.nen(patient);
    this.effects.clear();
    this.stray.length = 0;
    this.bay.length = 0;
    this.hud.clear();
    this.weather.clear();
    var r = rng(level.index + 400), i, n;
    this.streaks = [];
    for (var j = 0; j < level.paths.length; j++) {
      var p = level.paths[j];
      for (n = Math.round(p.len / 42), i = 0; i < n; i++) {
        var s = r() * p.len, off = 34 * (r() - 0.5), len = 12 + 26 * r(), v = 34 + 34 * r(), a = 0.1 + 0.26 * r();
        this.streaks.push({ p: p, s: s, off: off, len: len, v: v, q: Math.round(a * 255) });
      }
    }
    // Streaks of one 8-bit alpha share one stroke: the same pixels for far fewer calls.
    this.streaks.sort(function (x, y) { return x.q - y.q; });
    var mx = this.mx, my = this.my;
    this.flies = [];
    for (i = level.glow ? 44 : 22; i > 0; i--) {
      var x = -mx + r() * (W + 2 * mx), y = 60 - my + r() * (H - 60 + 2 * my);
      this.flies.push({ x: x, y: y, a: TAU * r(), p: TAU * r() });
    }
  }

  thumb() {
    var c = this.th || (this.th = makeCanvas(160, 90)), x = c.getContext('2d'), sc = this.scene;
    x.globalCompositeOperation = 'source-over';
    x.drawImage(sc.base, 0, 0, 160, 90);
    if (sc.night) {
      x.globalCompositeOperation = 'multiply';
      x.drawImage(sc.night.light, 0, 0, 160, 90);
      x.globalCompositeOperation = 'source-over';
    }
    return c.toDataURL('image/jpeg', 0.8);
  }

  ve(img) {
    var sc = this.scene;
    this.g.drawImage(img, -sc.mx, -sc.my, W + 2 * sc.mx, H + 2 * sc.my);
  }

  phu(colour) {
    var g = this.g;
    g.fillStyle = colour;
    g.fillRect(-this.mx, -this.my, W + 2 * this.mx, H + 2 * this.my);
  }

  // ------------------------------------------------------------------ the frame

  // h is the shell's heads-up record (lives, banked, waveFrom, mouse), or null when the
  // game runs behind the menu: no heads-up row and no mouse ring.
  draw(game, dt, h) {
    if (this.wait) this.bake(WAIT_MS);
    var sc = this.scene;
    if (!sc || this.waiting) return;
    var g = this.g, T = sc.theme, night = sc.night, w = this.weather, fx = this.effects, lit = this.light, k = this.k, i;
    this.t += dt;
    w.update(dt, game.blow);
    fx.settle(dt);

    g.setTransform(k, 0, 0, k, k * this.mx, k * this.my);
    g.globalAlpha = 1;
    g.globalCompositeOperation = 'source-over';
    // Every frame starts from the same joins: the floating texts leave theirs set, and the
    // whirlpools' spirals and the streaks would otherwise look as the last text left them.
    g.lineJoin = 'miter';
    if (!h && !this.hud.warm && game.level && !(fx.shake > 0)) {
      g.setTransform(k, 0, 0, k, k * this.mx, 0);
      this.hud.warmUp(game);
      g.setTransform(k, 0, 0, k, k * this.mx, k * this.my);
    }
    if (sc.mx < this.mx || sc.my < this.my) this.phu(T.edge);
    if (fx.shake > 0 && !this.calm) g.translate((rnd() - 0.5) * fx.shake, (rnd() - 0.5) * fx.shake);

    this.ve(sc.base);
    water(this, game, dt);
    w.ground(g, this.foam);
    for (i = 0; i < game.chains.length; i++) whirl(this, game.chains[i].path, game, T);
    this.build(game);
    if (!night) lit.halo(44, 0.62);
    this.balls(true);
    if (sc.bridges) this.ve(sc.bridges);
    if (night) {
      drawShooter(g, game.shooter, this.t, fx.kick, 1);
      lit.shine(game, night);
      lit.lamps(night);
      lit.nightHalo(w.lamp);
    }
    this.balls(false);
    if (night) lit.flames(w.lamp);
    this.power();
    if (game.lotus) lotus(this, game.lotus);
    if (game.state === 'play' || game.state === 'intro') this.aim(game, h);
    drawShooter(g, game.shooter, this.t, fx.kick, night ? 2 : 3);
    this.strays(game, dt);
    this.shots(game.shots, night);
    this.shots(this.stray, night);
    w.sky(g, !!night);
    fx.draw(dt);
    this.fireflies(dt);
    if (game.danger > 0.45 && game.state === 'play') {
      this.edge('rgb(214,40,30)', (game.danger - 0.4) * (0.5 + 0.2 * Math.sin(7 * this.t)));
    }
    if (game.fx.slow > 0) this.edge('rgb(80,160,255)', 0.3 * Math.min(1, game.fx.slow));
    if (fx.flash > 0 && !this.calm) {
      g.globalAlpha = Math.min(1, 1.2 * fx.flash);
      this.phu('rgb(255,236,190)');
      g.globalAlpha = 1;
    }
    g.setTransform(k, 0, 0, k, k * this.mx, 0);
    if (h) this.hud.draw(game, h, dt);
  }

  // The shell's way in: the game's events and its own announcements go to the effects.
  event(type, data) { this.effects.event(type, data); }
  say(x, y, s, c, size, life) { this.effects.say(x, y, s, c, size, life); }

  // Lantern entries for this frame, into a pool of records reused from frame to frame.
  build(game) {
    var n = 0, o = this.o, cua = CUA_SONG + R, ents = this.ents, leads = this.scene.lead;
    for (var c = 0; c < game.chains.length; c++) {
      var ch = game.chains[c], p = ch.path, lead = leads.get(p) > 0, balls = ch.balls;
      for (var i = 0; i < balls.length; i++) {
        var b = balls[i];
        if (b.s < -2 * R) continue;
        p.at(b.s, o);
        var e = ents[n] || (ents[n] = { b: null, x: 0, y: 0, a: 0, under: false, roll: 0 });
        n++;
        e.b = b;
        e.x = o.x;
        e.y = o.y;
        if (b.grow < 1 && b.fx != null) {
          var q = 1 - (1 - b.grow) * (1 - b.grow);
          e.x = lerp(b.fx, o.x, q);
          e.y = lerp(b.fy, o.y, q);
        }
        e.a = Math.atan2(o.ty, o.tx);
        e.under = p.covered(b.s) || (lead && b.s < cua);
        e.roll = b.s / R + b.spin;
      }
    }
    for (var j = n; j < this.nEnt; j++) ents[j].b = null;
    this.nEnt = n;
  }

  // Under the Clear palette the badge sits small on the lantern's lower right, off its symbol.
  power() {
    var blinkOff = Math.sin(14 * this.t) < 0, aside = palette === 'clear' ? 0.62 * R : 0;
    for (var i = 0; i < this.nEnt; i++) {
      var e = this.ents[i], b = e.b;
      if (!b.power || e.under || (b.ttl < 3 && blinkOff)) continue;
      drawPowerIcon(this.g, b.power, e.x + aside, e.y + aside, this.t, aside ? 0.72 : 1);
    }
  }

  // The shell's lantern colours: the art's palette, and fresh light stamps made from it.
  setPalette(name) {
    if (name === palette) return;
    setPalette(name);
    this.light = new Light(this);
  }

  // The aim guide. Short: six fading dots in the loaded colour. Long (the shell's `aimLong`):
  // light dots ringed in dark from the boat to where the rules' ray test says the shot first
  // touches, and an outline there. The firefly power runs the long path in gold, rings the
  // landing in the loaded colour and, under Long, also marks the lantern it would join when
  // the colours match.
  aim(game, h) {
    var g = this.g, s = game.shooter, c = Math.cos(s.angle), n = Math.sin(s.angle);
    var col = COLORS[s.cur].css, fly = game.fx.aim > 0, d, x, y, i;
    if (fly || this.aimLong) {
      var hit = game.trace(s.angle, this.hit), len = hit ? hit.t : 1200;
      var dot = fly ? 2.6 : 3.2, gap = fly ? 18 : 16, from = 78 + (60 * this.t) % gap;
      g.beginPath();
      for (d = from; d < len - 6; d += gap) {
        x = s.x + c * d; y = s.y + n * d;
        g.moveTo(x + dot, y);
        g.arc(x, y, dot, 0, TAU);
      }
      if (!fly) {
        g.lineWidth = 2.4;
        g.strokeStyle = 'rgba(10,8,26,.8)';
        g.stroke();
      }
      g.fillStyle = fly ? '#fff3a8' : '#fffaf0';
      g.globalAlpha = 0.9;
      g.fill();
      g.globalAlpha = 1;
      if (hit) {
        g.beginPath();
        g.arc(hit.x, hit.y, R, 0, TAU);
        if (!fly) {
          g.lineWidth = 6;
          g.strokeStyle = 'rgba(10,8,26,.75)';
          g.stroke();
        }
        g.strokeStyle = fly ? col : '#fffaf0';
        g.lineWidth = 3;
        g.stroke();
        var b = fly && this.aimLong ? hit.c.balls[hit.i] : null;
        if (b && b.color === s.cur) {
          var at = hit.c.path.at(b.s, this.o);
          g.strokeStyle = '#fff3a8';
          g.lineWidth = 2.5;
          g.globalAlpha = 0.6 + 0.4 * Math.sin(9 * this.t);
          g.beginPath();
          g.arc(at.x, at.y, R + 5, 0, TAU);
          g.stroke();
          g.globalAlpha = 1;
        }
      }
    } else {
      g.fillStyle = col;
      for (i = 0; i < 6; i++) {
        d = 86 + 15 * i;
        g.globalAlpha = 0.6 - 0.09 * i;
        disc(g, s.x + c * d, s.y + n * d, 3.1 - 0.3 * i);
      }
      g.globalAlpha = 1;
    }
    var m = h && h.mouse;
    if (m) {
      g.beginPath();
      g.arc(m.x, m.y, 9, 0, TAU);
      g.strokeStyle = 'rgba(8,10,30,.7)';
      g.lineWidth = 5;
      g.stroke();
      g.strokeStyle = col;
      g.lineWidth = 2.5;
      g.stroke();
    }
  }

  // The rules drop a missed shot just outside the board; the player still sees it fly off.
  strays(game, dt) {
    var bay = this.bay, st = this.stray, i, q;
    for (i = 0; i < bay.length; i++) {
      q = bay[i];
      if (q.dead && (q.x < -50 || q.x > W + 50 || q.y < -50 || q.y > H + 50)) {
        st.push({ x: q.x, y: q.y, vx: q.vx, vy: q.vy, color: q.color, roll: q.roll });
      }
    }
    bay.length = 0;
    for (i = 0; i < game.shots.length; i++) bay.push(game.shots[i]);
    var x0 = -this.mx - 60, x1 = W + 60 + this.mx, y0 = -this.my - 60, y1 = H + 60 + this.my, n = 0;
    for (i = 0; i < st.length; i++) {
      q = st[i];
      q.x += q.vx * dt;
      q.y += q.vy * dt;
      q.roll += 9 * dt;
      if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) st[n++] = q;
    }
    st.length = n;
  }

  // The lanterns under the bridges (under true) or over them, all from the frame's one
  // transform, read once: the same pixels as drawing each inside save and restore.
  balls(under) {
    var g = this.g, m = null, e;
    for (var i = 0; i < this.nEnt; i++) {
      e = this.ents[i];
      if (!e.under === under) continue;
      if (!m) m = this.base(g.getTransform());
      drawBallFrom(g, m, e.x, e.y, e.b.color, e.roll, e.a);
    }
    if (m) g.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  }

  base(t) {
    var m = this.mat;
    m[0] = t.a; m[1] = t.b; m[2] = t.c; m[3] = t.d; m[4] = t.e; m[5] = t.f;
    return m;
  }

  shots(list, night) {
    var g = this.g;
    for (var j = 0; j < list.length; j++) {
      var q = list[j], a = Math.atan2(q.vy, q.vx), c = Math.cos(a), s = Math.sin(a);
      g.globalCompositeOperation = 'lighter';
      for (var i = 4; i >= 1; i--) {
        drawGlow(g, q.x - c * 13 * i, q.y - s * 13 * i, q.color, 34 - 4 * i, 0.7 - 0.13 * i);
      }
      g.globalCompositeOperation = 'source-over';
      drawBall(g, q.x, q.y, q.color, q.roll, a);
      if (night) {
        g.globalCompositeOperation = 'lighter';
        drawCore(g, q.x, q.y, q.color, R, 0.8);
        g.globalCompositeOperation = 'source-over';
      }
    }
  }

  fireflies(dt) {
    var g = this.g, t = this.t, mx = this.mx, my = this.my, span = W + 2 * mx, i, f, A;
    g.globalCompositeOperation = 'lighter';
    for (i = 0; i < this.flies.length; i++) {
      f = this.flies[i];
      f.a += 3 * 2.4 * (rnd() - 0.5) * dt;
      f.x += 13 * Math.cos(f.a) * dt;
      if (f.x < -mx) f.x += span; else if (f.x > W + mx) f.x -= span;
      f.y = clamp(f.y + 13 * Math.sin(f.a) * dt, 60 - my, H + my);
      A = glimmer(t, f.p);
      if (A > 0) drawGlow(g, f.x, f.y, 1, 13, 0.9 * A);
    }
    g.fillStyle = 'rgb(255,250,190)';
    for (i = 0; i < this.flies.length; i++) {
      f = this.flies[i];
      A = glimmer(t, f.p);
      if (A <= 0) continue;
      g.globalAlpha = A;
      disc(g, f.x, f.y, 1.5);
    }
    g.globalAlpha = 1;
    g.globalCompositeOperation = 'source-over';
  }

  // A glow at the screen's edges; the gradient is kept per colour and faded by alpha,
  // which gives the same pixels as a gradient towards the faded colour.
  edge(colour, a) {
    if (!(a > 0)) return;
    var g = this.g, gr = this.edges.get(colour), cx = W / 2, cy = H / 2;
    if (!gr) {
      gr = g.createRadialGradient(cx, cy, 390, cx, cy, 740);
      gr.addColorStop(0, 'rgba(0,0,0,0)');
      gr.addColorStop(1, colour);
      this.edges.set(colour, gr);
    }
    g.save();
    g.translate(cx, cy);
    g.scale(1 + 2 * this.mx / W, 1 + 2 * this.my / H);
    g.translate(-cx, -cy);
    g.globalAlpha = Math.min(1, a);
    g.fillStyle = gr;
    g.fillRect(0, 0, W, H);
    g.restore();
  }
}

// One slice of a scene baked ahead.
function slice(job) {
  var r = job.it.next();
  if (r.done) job.scene = r.value;
}

// A firefly's glow at time t and phase p, read by both of its passes.
function glimmer(t, p) {
  var s = Math.max(0, Math.sin(1.3 * t + p));
  return s * s;
}

export { View };
