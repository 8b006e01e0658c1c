// Solvane rules: one game in progress (`Game`): the rivers of lanterns and their flow, the
// boat, its shots and their hits, matches, bursts and powers, the sky and the waves. Draws
// nothing and never touches the page: the same level, seed, sky and actions give the same
// game on every engine, so every random choice comes from the game's seeded streams and the
// step allocates only when a lantern is made or an event is emitted. Longer than the rest: the
// game is one class whose step's parts share its fields and hot loops.
import { LEVELS, PER_NIGHT, RAIN, STORM, WIND, skyOf } from './levels.js';
import { GOC, H, R, STEP, W, dai, rng, tron } from './path.js';

var D = 2 * R;
var EPS = 0.5;
var GROW = 0.13;
var PULL_ACC = 1100;
var PULL_MAX = 900;
var BACK_SPEED = 95;
var BLAST = 105;
var GUST = { warn: 0.9, len: 2.2, push: 1.9, pull: 55 };
var POWERS = ['slow', 'back', 'aim', 'bomb'];
var HIT = 37.6;            // 0.94 × D: a shot within this of a lantern's centre touches it
var HIT2 = HIT * HIT;
// Block boxes of the touch test reach a unit beyond HIT: `x0 - HIT` is rounded, and a
// box test at exactly HIT would pass over a lantern measured a hair inside HIT.
var REACH = HIT + 1;
var LOTUS_R = 44;
var LOTUS_PTS = 500;
var MUZZLE = 50;
var SHOT_V = 980, SHOT_FAST = 1500;
export const COOL = 0.2;
var SUB = 8;               // sub-step length of a shot's flight
var MARGIN = 50;
var POWER = { slow: 8, back: 2.6, aim: 12 };   // seconds each lasting power runs
export const DT = 1 / 120;
var BLOCK = 8;             // lanterns per bounding box in the touch test

// The hot loops of the step write `dai` out as the same plain square root of a sum of
// squares: a call the optimiser does not inline boxes its number arguments and allocates.

// Shared by every game of the page; ids are only compared for identity.
var nextId = 1;

function lantern(color, s, grow, spin) {
  return {
    id: nextId++, color: color, s: s, grow: grow, pull: 0, lvl: 0, linked: true,
    power: null, ttl: 0, spin: spin, shot: null, fx: null, fy: null,
  };
}

// Centre distance at which two neighbours touch; a new lantern takes room as it grows.
function sp(a, b) { return R * (a.grow + b.grow); }
function touching(a, b) { return b.s - a.s - sp(a, b) <= EPS; }

function noop() {}

class Game {
  constructor(level, opt) {
    opt = opt || {};
    this.level = level;
    this.endless = !!(opt.endless || level.endless);
    var seed = opt.seed;
    if (seed === undefined || seed === null) seed = Math.floor(Math.random() * 4294967296);
    this.seed = seed;
    this.rand = rng(seed);
    this.gale = rng((seed >>> 0) ^ 0x5BD1E995);
    // An endless game's waves draw their weather from a stream of their own, so that the
    // game's other streams (and every level game) draw as they always did.
    this.weather = this.endless ? rng((seed >>> 0) ^ 0x27D4EB2F) : null;
    this.setSky(opt.sky || 0);
    this.firstSky = this.sky;   // the sky it began under: a claim's, whatever the waves bring
    this.on = opt.on || noop;
    this.speed = level.speed;
    this.colors = level.colors;
    this.target = level.target;
    this.wave = 1;
    this.state = 'intro';
    this.ended = null;     // { nhip, time } of the step the game was won or lost at
    this.time = 0;
    this.nhip = 0;
    this.nhatKy = [];
    this.score = 0;
    this.spawning = true;
    this.fx = { slow: 0, back: 0, aim: 0 };
    this.streak = 0;
    this.stats = { shots: 0, popped: 0, bestCombo: 0, gaps: 0 };
    this.shots = [];
    this.lotus = null;
    this.lotusIn = 14;
    this.powerIn = 8;
    this.danger = 0;
    this.drainV = 0;
    this.chains = [];
    for (var i = 0; i < level.paths.length; i++) {
      this.chains.push({ path: level.paths[i], balls: [], v: 900, last: -1, entered: false, want: 0.5 });
    }
    this.shooter = {
      x: level.shooter[0], y: level.shooter[1], angle: -Math.PI / 2, cool: 0, cur: 0, next: 0,
    };
    this.shooter.cur = this.randColor();
    this.shooter.next = this.randColor();

    // Scratch space reused by every step, so that the step allocates nothing of its own.
    this._p = { x: 0, y: 0, tx: 0, ty: 0 };
    this._settled = [];
    this._contacts = [];
    this._order = [0, 0, 0, 0, 0, 0];
    // Lantern positions of each chain, filled once per step for the shots' touch tests
    // and once per decision for the ray test; `_posOk` says they match the chains.
    this._pos = [];
    for (var k = 0; k < this.chains.length; k++) this._pos.push(positions(256));
    this._posOk = false;

    this.spots = this.lotusSpots();
  }

  get blow() { return this.gust && this.gust.t > GUST.warn ? this.gust.dir : 0; }

  setSky(kind) {
    this.sky = kind;
    this.gust = null;
    this.gustIn = 5 + 4 * this.gale();
  }

  emit(type, data) { this.on(type, data); }

  update(dt) {
    this.nhip += 1;
    this.time += dt;
    var sh = this.shooter;
    sh.cool = Math.max(0, sh.cool - dt);
    this._posOk = false;
    if (this.state === 'lost') { this.drain(dt); return; }
    if (this.state === 'won') { this.stepShots(dt); return; }
    var fx = this.fx;
    fx.slow = Math.max(0, fx.slow - dt);
    fx.back = Math.max(0, fx.back - dt);
    fx.aim = Math.max(0, fx.aim - dt);
    if (this.state === 'play') this.stepSky(dt);
    var chains = this.chains, i;
    for (i = 0; i < chains.length; i++) this.stepChain(chains[i], dt);
    // A listener may have cast a ray while the chains were still moving; the shots must
    // see where the lanterns are now, or a game with a reader would differ from its replay.
    this._posOk = false;
    this.stepShots(dt);
    if (this.state === 'intro') {
      var all = true;
      for (i = 0; i < chains.length; i++) if (!chains[i].entered) all = false;
      if (all) { this.state = 'play'; this.emit('go'); }
      return;
    }
    this.stepExtras(dt);

    this.danger = 0;
    for (i = 0; i < chains.length; i++) {
      var c = chains[i], b = c.balls;
      if (!b.length) continue;
      var h = b[b.length - 1], len = c.path.len;
      var near = (h.s - len + 420) / 420;
      near = near < 0 ? 0 : near > 1 ? 1 : near;
      if (near > this.danger) this.danger = near;
      if (h.s >= len) {
        this.state = 'lost';
        this.ended = { nhip: this.nhip, time: this.time };
        this.drainV = 120;
        this.emit('lost', { chain: c });
        return;
      }
    }
    if (!this.spawning) {
      for (i = 0; i < chains.length; i++) if (chains[i].balls.length) return;
      this.state = 'won';
      this.ended = { nhip: this.nhip, time: this.time };
      this.emit('won');
    }
  }

  // ------------------------------------------------------------------- chain motion
  targetSpeed(c) {
    this._flow(c);
    return c.want;
  }

  // Leaves the flow speed in `c.want` rather than returning it: a number returned from a
  // call the optimiser does not inline is boxed, and the step must not allocate.
  _flow(c) {
    var b = c.balls, n = b.length, lv = this.level;
    var head = n ? b[n - 1].s : 0;
    var f = n ? head / c.path.len : 0;
    if (!c.entered) {
      if (f >= lv.start) c.entered = true;
      else { c.want = Math.max(90, 1000 * (1 - f / lv.start)); return; }
    }
    if (this.fx.back > 0) { c.want = n && head > 6 * R ? -BACK_SPEED : 0; return; }
    var blow = this.blow;
    if (blow < 0) { c.want = n && head > 6 * R ? -GUST.pull : 0; return; }
    var v = this.speed;
    if (blow > 0) v *= GUST.push;
    if (this.sky === RAIN || this.sky === STORM) v *= 1.08;
    if (f < 0.3) v *= 1.5;
    if (f > 0.82) v *= 0.72;
    if (this.fx.slow > 0) v *= 0.4;
    c.want = v;
  }

  spawnColor(c) {
    if (c.last >= 0 && this.rand() < this.level.run) return c.last;
    c.last = this.randColor();
    return c.last;
  }

  stepChain(c, dt) {
    var b = c.balls, n, i, j, k, q, a;
    var settled = this._settled, contacts = this._contacts, ns = 0, nc = 0;

    for (i = 0; i < b.length; i++) {
      q = b[i];
      if (q.grow < 1) {
        q.grow = Math.min(1, q.grow + dt / GROW);
        if (q.grow === 1) settled[ns++] = q;
      }
    }

    this._flow(c);
    c.v += (c.want - c.v) * Math.min(1, 7 * dt);

    while (this.spawning && (b.length === 0 || b[0].s >= 0)) {
      var s = b.length === 0 || b[0].s >= D ? -D + 0.001 : b[0].s - D;
      var color = this.spawnColor(c);
      b.unshift(lantern(color, s, 1, this.rand() * 6.28));
    }
    n = b.length;
    if (!n) { this._settleAll(c, settled, ns); return; }

    // Only the stretch that touches the tail is pushed; one beyond a gap waits.
    if (c.v >= 0) {
      b[0].s += c.v * dt;
    } else {
      b[n - 1].s += c.v * dt;
      for (i = n - 2; i >= 0; i--) {
        var lim = b[i + 1].s - sp(b[i], b[i + 1]);
        if (b[i].s > lim) b[i].s = lim;
      }
    }
    for (i = 1; i < n; i++) {
      var low = b[i - 1].s + sp(b[i - 1], b[i]);
      if (b[i].s < low) b[i].s = low;
    }

    // Same-coloured ends of a gap pull together; the stretch in front slides back.
    for (i = 1; i < n;) {
      a = b[i - 1];
      q = b[i];
      var gap = q.s - a.s - sp(a, q);
      if (gap <= EPS || q.color !== a.color || a.grow < 1 || q.grow < 1) {
        q.pull = 0;
        i++;
        continue;
      }
      q.pull = Math.min(PULL_MAX, q.pull + PULL_ACC * dt);
      var move = Math.min(gap, q.pull * dt);
      j = i;
      while (j + 1 < n && touching(b[j], b[j + 1])) j++;
      for (k = i; k <= j; k++) b[k].s -= move;
      if (move === gap) {
        c.v = -Math.min(190, 60 + 0.22 * q.pull);
        q.pull = 0;
        contacts[nc++] = q;
      }
      i = j + 1;
    }

    for (i = 1; i < n; i++) {
      a = b[i - 1];
      q = b[i];
      var linked = touching(a, q);
      if (linked && !q.linked && !noted(contacts, nc, q)) {
        if (q.color === a.color) {
          contacts[nc++] = q;   // pushed up before the pull could close the gap
        } else {
          q.lvl = 0;
          this.emit('clack', c.path.at(q.s));
        }
      }
      q.linked = linked;
    }
    b[0].linked = true;

    for (k = 0; k < nc; k++) {
      q = contacts[k];
      contacts[k] = null;
      var lvl = q.lvl;
      q.lvl = 0;
      if (b.indexOf(q) >= 0 && !this.match(c, q, lvl, null)) this.emit('clack', c.path.at(q.s));
    }
    this._settleAll(c, settled, ns);
  }

  // A shot makes its match once its lantern has fully grown in, not at impact.
  _settleAll(c, settled, ns) {
    var k, q;
    for (k = 0; k < ns; k++) {
      q = settled[k];
      if (c.balls.indexOf(q) >= 0 && !this.match(c, q, 0, q.shot) && q.shot) this.streak = 0;
    }
    for (k = 0; k < ns; k++) {
      settled[k].shot = null;
      settled[k] = null;
    }
  }

  // ------------------------------------------------------------------- weather
  stepSky(dt) {
    if (this.sky !== STORM && this.sky !== WIND) return;
    var g = this.gust;
    if (g) {
      var was = this.blow !== 0;
      g.t += dt;
      if (!was && this.blow !== 0) this.emit('gust', { dir: g.dir });
      if (g.t > GUST.warn + GUST.len) {
        this.gust = null;
        this.gustIn = 6 + 6 * this.gale();
      }
      return;
    }
    this.gustIn -= dt;
    if (this.gustIn <= 0) {
      // Near a whirlpool the wind only ever blows back, so a gust never causes a loss.
      var dir = this.danger > 0.2 ? -1 : this.gale() < 0.4 ? -1 : 1;
      this.gust = { t: 0, dir: dir };
      this.emit('gustWarn', { dir: dir });
    }
  }

  // ------------------------------------------------------------------- score
  add(pts) {
    this.score += pts;
    if (this.score < this.target || !this.spawning) return;
    if (this.endless) {
      this.wave += 1;
      this.target += 1500 + 350 * this.wave;
      this.speed *= 1.07;
      if (this.wave % 2 === 0) this.colors = Math.min(6, this.colors + 1);
      this.fx.back = 1.6;
      this.setSky(this.waveSky());
      this.emit('wave', { n: this.wave });
      return;
    }
    this.spawning = false;
    this.fx.back = Math.max(this.fx.back, 1.4);
    this.emit('full');
  }

  // A later wave's weather: the sky of a random level of nights two to four and a random seed.
  waveSky() {
    var w = this.weather, P = PER_NIGHT;
    var index = P + Math.floor(w() * (LEVELS - P));
    return skyOf(index, Math.floor(w() * 4294967296));
  }

  drain(dt) {
    this.drainV = Math.min(1900, this.drainV + 1500 * dt);
    var step = this.drainV * dt;
    for (var i = 0; i < this.chains.length; i++) {
      var c = this.chains[i], b = c.balls;
      for (var k = 0; k < b.length; k++) {
        b[k].s += step;
        b[k].grow = 1;
      }
      while (b.length && b[b.length - 1].s >= c.path.len) {
        var q = b.pop();
        this.emit('sink', { chain: c, color: q.color });
      }
    }
  }

  // ------------------------------------------------------------------- the player's side
  randColor() { return Math.floor(this.rand() * this.colors); }

  // Common colours are likelier, but every colour on the river has its chance.
  pick() {
    var chains = this.chains, n = 0, i, k, b;
    for (i = 0; i < chains.length; i++) {
      b = chains[i].balls;
      for (k = 0; k < b.length; k++) if (b[k].s > -R) n++;
    }
    if (!n) return this.randColor();
    if (this.rand() < 0.45) {
      var at = Math.floor(this.rand() * n);
      for (i = 0; i < chains.length; i++) {
        b = chains[i].balls;
        for (k = 0; k < b.length; k++) if (b[k].s > -R && at-- === 0) return b[k].color;
      }
    }
    var order = this._order, seen = 0, m = 0;
    for (i = 0; i < chains.length; i++) {
      b = chains[i].balls;
      for (k = 0; k < b.length; k++) {
        var col = b[k].color;
        if (b[k].s > -R && !(seen & (1 << col))) {
          seen |= 1 << col;
          order[m++] = col;
        }
      }
    }
    return order[Math.floor(this.rand() * m)];
  }

  present(color) {
    var any = false;
    for (var i = 0; i < this.chains.length; i++) {
      var b = this.chains[i].balls;
      for (var k = 0; k < b.length; k++) {
        if (b[k].color === color) return true;
        any = true;
      }
    }
    return !any;
  }

  fixLoaded() {
    var sh = this.shooter;
    if (!this.present(sh.cur)) sh.cur = this.pick();
    if (!this.present(sh.next)) sh.next = this.pick();
  }

  aimAt(x, y) {
    var sh = this.shooter, dx = x - sh.x, dy = y - sh.y;
    if (dai(dx, dy) > 6) sh.angle = Math.atan2(dy, dx);
  }

  swap() {
    var sh = this.shooter;
    if (this.state !== 'play' || sh.cur === sh.next) return false;
    var c = sh.cur;
    sh.cur = sh.next;
    sh.next = c;
    this.nhatKy.push([this.nhip]);
    this.emit('swap');
    return true;
  }

  fire() {
    var sh = this.shooter;
    if (this.state !== 'play' || sh.cool !== 0) return false;
    var v = this.fx.aim > 0 ? SHOT_FAST : SHOT_V;
    // The log holds whole ten-thousandths, so a replay starts from exactly this angle.
    var goc = Math.round(sh.angle * GOC);
    sh.angle = goc / GOC;
    var c = tron(Math.cos(sh.angle)), n = tron(Math.sin(sh.angle));
    this.nhatKy.push([this.nhip, goc]);
    this.shots.push({
      x: sh.x + MUZZLE * c, y: sh.y + MUZZLE * n, vx: c * v, vy: n * v, color: sh.cur,
      gaps: new Set(), narrow: 1e9, roll: 0, dead: false,
    });
    sh.cur = sh.next;
    sh.next = this.pick();
    sh.cool = COOL;
    this.stats.shots += 1;
    this.emit('fire', { angle: sh.angle });
    return true;
  }

  stepShots(dt) {
    var shots = this.shots;
    if (!shots.length) return;
    var k, w;
    for (k = 0; k < shots.length; k++) {
      var t = shots[k];
      if (t.dead) continue;
      var m = Math.ceil(Math.sqrt(t.vx * t.vx + t.vy * t.vy) * dt / SUB);
      for (var j = 0; j < m && !t.dead; j++) {
        t.x += t.vx * dt / m;
        t.y += t.vy * dt / m;
        this.touch(t);
      }
      t.roll += 9 * dt;
      if (!t.dead && (t.x < -MARGIN || t.x > W + MARGIN || t.y < -MARGIN || t.y > H + MARGIN)) {
        t.dead = true;
        this.streak = 0;
        this.emit('miss');
      }
    }
    for (k = 0, w = 0; k < shots.length; k++) if (!shots[k].dead) shots[w++] = shots[k];
    shots.length = w;
  }

  // Positions of every lantern, whether a shot can touch it (out of the source and not
  // under a bridge), the bounding box of every block of BLOCK lanterns, and the gaps wide
  // enough for a gap shot. The position is `path.at`'s own interpolation, written out: a
  // call per lantern that the optimiser does not inline boxes its argument and allocates.
  _fill() {
    var chains = this.chains;
    for (var ci = 0; ci < chains.length; ci++) {
      var c = chains[ci], b = c.balls, n = b.length, path = c.path, P = this._pos[ci];
      if (P.px.length < n) P = this._pos[ci] = positions(Math.max(n, 2 * P.px.length));
      var px = P.px, py = P.py, ok = P.ok, box = P.box, open = P.open, no = 0;
      var xs = path.xs, ys = path.ys, last = path.n - 2, bridges = path.bridges, bridged = bridges.length > 0;
      for (var j = 0, q4 = 0; j < n; j += BLOCK, q4 += 4) {
        var end = j + BLOCK < n ? j + BLOCK : n;
        var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (var i = j; i < end; i++) {
          var s = b[i].s, u = s / STEP, k = Math.floor(u);
          k = k < 0 ? 0 : k > last ? last : k;
          var f = u - k, x = xs[k] + (xs[k + 1] - xs[k]) * f, y = ys[k] + (ys[k + 1] - ys[k]) * f;
          px[i] = x;
          py[i] = y;
          ok[i] = s >= -R && !(bridged && under(bridges, s)) ? 1 : 0;
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
          if (i > 0) {
            var gap = s - b[i - 1].s - D;
            if (gap >= 8 && gap <= 420 && b[i - 1].s >= 0) open[no++] = i;
          }
        }
        box[q4] = x0;
        box[q4 + 1] = y0;
        box[q4 + 2] = x1;
        box[q4 + 3] = y1;
      }
      P.nopen = no;
    }
    this._posOk = true;
  }

  touch(t) {
    var L = this.lotus;
    var lx = L ? t.x - L.x : 0, ly = L ? t.y - L.y : 0;
    if (L && Math.sqrt(lx * lx + ly * ly) < LOTUS_R) {
      this.lotus = null;
      this.emit('lotus', { x: L.x, y: L.y, pts: LOTUS_PTS });
      this.add(LOTUS_PTS);
    }
    if (!this._posOk) this._fill();
    this._near(t);
  }

  _near(t) {
    var chains = this.chains, best = HIT, bc = -1, bi = -1, ci, i, n, P, px, py, tx = t.x, ty = t.y;
    for (ci = 0; ci < chains.length; ci++) {
      n = chains[ci].balls.length;
      P = this._pos[ci];
      px = P.px;
      py = P.py;
      var ok = P.ok, box = P.box;
      for (var j = 0; j < n; j += BLOCK) {
        var q4 = 4 * (j / BLOCK);
        if (tx <= box[q4] - REACH || tx >= box[q4 + 2] + REACH || ty <= box[q4 + 1] - REACH || ty >= box[q4 + 3] + REACH) continue;
        var end = j + BLOCK < n ? j + BLOCK : n;
        for (i = j; i < end; i++) {
          if (!ok[i]) continue;
          var dx = px[i] - tx;
          if (dx >= HIT || dx <= -HIT) continue;
          var dy = py[i] - ty;
          if (dy >= HIT || dy <= -HIT) continue;
          var d = Math.sqrt(dx * dx + dy * dy);
          if (d < best) { best = d; bc = ci; bi = i; }
        }
      }
    }
    if (bc >= 0) {
      this.insert(t, chains[bc], bi);
      return;
    }

    this._gapsPassed(t);
  }

  // Passing between two lanterns close to the river's line counts as a gap shot.
  _gapsPassed(t) {
    var chains = this.chains, ci, i, P, tx = t.x, ty = t.y;
    for (ci = 0; ci < chains.length; ci++) {
      var c = chains[ci], path = c.path, b = c.balls;
      P = this._pos[ci];
      for (var g = 0; g < P.nopen; g++) {
        i = P.open[g];
        var a = b[i - 1], q = b[i], gap = q.s - a.s - D;
        if (t.gaps.has(a.id)) continue;
        // Every point walked lies within gap + R of a's centre along the course.
        var ax = P.px[i - 1] - tx, ay = P.py[i - 1] - ty;
        if (Math.sqrt(ax * ax + ay * ay) > gap + R + 11) continue;
        var xs = path.xs, ys = path.ys, last = path.n - 2;
        for (var u = a.s + R, stop = q.s - R; u <= stop; u += 8) {
          var h = u / STEP, k = Math.floor(h);  // path.at(u), written out as in _fill
          k = k < 0 ? 0 : k > last ? last : k;
          var f = h - k, x = xs[k] + (xs[k + 1] - xs[k]) * f, y = ys[k] + (ys[k + 1] - ys[k]) * f;
          x -= tx;
          y -= ty;
          if (Math.sqrt(x * x + y * y) < 10) {
            t.gaps.add(a.id);
            if (gap < t.narrow) t.narrow = gap;
            break;
          }
        }
      }
    }
  }

  insert(t, c, i) {
    t.dead = true;
    var b = c.balls, h = b[i];
    var q = lantern(t.color, 0, 0, t.roll);
    q.shot = t;
    q.fx = t.x;
    q.fy = t.y;
    if (ahead(c.path.at(h.s), t.x, t.y)) {
      q.s = h.s + R * h.grow;
      var f = b[i + 1];
      if (f && !f.linked) f.pull = 0;
      b.splice(i + 1, 0, q);
    } else {
      if (i > 0 && h.linked) {
        var r = b[i - 1];
        q.s = r.s + R * r.grow;
        q.linked = true;
      } else {
        q.s = h.s - R * h.grow;
        q.linked = i === 0;
      }
      h.linked = true;
      b.splice(i, 0, q);
    }
    this._posOk = false;
    this.emit('hit', { x: t.x, y: t.y, color: t.color });
  }

  match(c, q, lvl, shot) {
    var b = c.balls, i = b.indexOf(q);
    if (i < 0) return false;
    var lo = i, hi = i;
    while (lo > 0 && b[lo - 1].color === q.color && touching(b[lo - 1], b[lo])) lo--;
    while (hi < b.length - 1 && b[hi + 1].color === q.color && touching(b[hi], b[hi + 1])) hi++;
    if (hi - lo + 1 < 3) return false;
    this.explode(c, b.slice(lo, hi + 1), lvl, shot);
    return true;
  }

  explode(chain, run, lvl, shot) {
    var chains = this.chains, doomed = [], owner = [], gone = new Set(), kinds = [];
    var i, k, q, p;
    for (i = 0; i < run.length; i++) {
      doomed.push(run[i]);
      owner.push(chain);
      gone.add(run[i]);
    }
    // Fireworks set off fireworks: the walk takes in lanterns doomed on the way.
    for (i = 0; i < doomed.length; i++) {
      q = doomed[i];
      if (!q.power) continue;
      kinds.push(q.power);
      if (q.power !== 'bomb') continue;
      p = owner[i].path.at(q.s);
      this.emit('blast', { x: p.x, y: p.y, r: BLAST });
      for (var ci = 0; ci < chains.length; ci++) {
        var cc = chains[ci], bb = cc.balls;
        for (k = 0; k < bb.length; k++) {
          var o = bb[k];
          if (o.s < 0 || gone.has(o)) continue;
          var po = cc.path.at(o.s, this._p);
          if (dai(po.x - p.x, po.y - p.y) < BLAST) {
            gone.add(o);
            doomed.push(o);
            owner.push(cc);
          }
        }
      }
    }

    var pops = [], sx = 0, sy = 0;
    for (i = 0; i < doomed.length; i++) {
      p = owner[i].path.at(doomed[i].s, this._p);
      sx += p.x;
      sy += p.y;
      pops.push({ x: p.x, y: p.y, color: doomed[i].color });
    }
    var nd = doomed.length, cx = sx / nd, cy = sy / nd;

    // The lantern in front of each hole carries the reaction level to its next contact.
    for (i = 0; i < chains.length; i++) {
      var b = chains[i].balls, w = 0, cut = false;
      for (k = 0; k < b.length; k++) {
        q = b[k];
        if (gone.has(q)) { cut = true; continue; }
        if (cut) {
          q.lvl = lvl + 1;
          q.pull = 0;
          q.linked = false;
          cut = false;
        }
        b[w++] = q;
      }
      b.length = w;
    }
    this._posOk = false;

    var pts = 10 * nd, notes = [];
    if (lvl > 0) {
      pts += 100 * lvl;
      notes.push({ kind: 'combo', n: lvl + 1 });
    }
    if (shot) {
      this.streak += 1;
      if (this.streak >= 5) {
        pts += 100 + 10 * (this.streak - 5);
        notes.push({ kind: 'streak', n: this.streak });
      }
      var g = shot.gaps.size;
      if (g >= 1) {
        pts += Math.round(Math.max(60, 320 - 1.1 * shot.narrow) / 10) * 10 * g;
        this.stats.gaps += 1;
        notes.push({ kind: 'gap', n: g });
      }
    }
    this.stats.popped += nd;
    this.stats.bestCombo = Math.max(this.stats.bestCombo, lvl + 1);
    this.emit('pop', { x: cx, y: cy, pops: pops, pts: pts, lvl: lvl, notes: notes });
    for (i = 0; i < kinds.length; i++) this.activate(kinds[i], cx, cy);
    this.add(pts);
    this.fixLoaded();
  }

  activate(kind, x, y) {
    if (POWER[kind]) this.fx[kind] = POWER[kind];
    this.emit('power', { power: kind, x: x, y: y });
  }

  stepExtras(dt) {
    var chains = this.chains, i, k, b, q, path;
    this.powerIn -= dt;
    if (this.powerIn <= 0) {
      this.powerIn = 7 + 6 * this.rand();
      var n = 0;
      for (i = 0; i < chains.length; i++) {
        b = chains[i].balls;
        path = chains[i].path;
        for (k = 0; k < b.length; k++) if (this._canPower(b[k], path)) n++;
      }
      if (n > 6) {
        var at = Math.floor(this.rand() * n);
        for (i = 0; i < chains.length && at >= 0; i++) {
          b = chains[i].balls;
          path = chains[i].path;
          for (k = 0; k < b.length; k++) {
            if (this._canPower(b[k], path) && at-- === 0) {
              b[k].power = POWERS[Math.floor(4 * this.rand())];
              b[k].ttl = 15;
              break;
            }
          }
        }
      }
    }
    for (i = 0; i < chains.length; i++) {
      b = chains[i].balls;
      for (k = 0; k < b.length; k++) {
        q = b[k];
        if (!q.power) continue;
        q.ttl -= dt;
        if (q.ttl <= 0) q.power = null;
      }
    }
    if (this.lotus) {
      this.lotus.ttl -= dt;
      if (this.lotus.ttl <= 0) this.lotus = null;
    } else if (this.spots.length) {
      this.lotusIn -= dt;
      if (this.lotusIn <= 0) {
        this.lotusIn = 16 + 12 * this.rand();
        var spot = this.spots[Math.floor(this.rand() * this.spots.length)];
        this.lotus = { x: spot[0], y: spot[1], ttl: 9, max: 9 };
        this.emit('bloom', { x: spot[0], y: spot[1] });
      }
    }
  }

  _canPower(q, path) { return !q.power && q.s > 60 && q.grow >= 1 && !under(path.bridges, q.s); }

  // Open water away from the boat and from every course.
  lotusSpots() {
    var out = [], sh = this.shooter, paths = this.level.paths;
    for (var y = 100; y < 690; y += 22) {
      for (var x = 60; x < 1230; x += 22) {
        if (dai(x - sh.x, y - sh.y) < 120) continue;
        var keep = true;
        for (var k = 0; k < paths.length && keep; k++) {
          var xs = paths[k].xs, ys = paths[k].ys, n = paths[k].n;
          for (var i = 0; i < n; i += 8) {
            var dx = xs[i] - x, dy = ys[i] - y;
            if (dx > 46 || dx < -46 || dy > 46 || dy < -46) continue;
            if (dai(dx, dy) <= 46) { keep = false; break; }
          }
        }
        if (keep) out.push([x, y]);
      }
    }
    return out;
  }

  // The first lantern a shot fired at `angle` from the boat's centre would touch, or null;
  // written into `out` when given, so that a renderer casting every frame allocates nothing.
  trace(angle, out) {
    this._fill();
    return this._ray(Math.cos(angle), Math.sin(angle), out);
  }

  // The ray test over the filled positions; the automatic player fills them once and
  // casts 144 rays.
  _ray(c, n, out) {
    var sh = this.shooter, sx = sh.x, sy = sh.y, chains = this.chains;
    var best = Infinity, bc = -1, bi = -1;
    for (var ci = 0; ci < chains.length; ci++) {
      var m = chains[ci].balls.length, P = this._pos[ci], px = P.px, py = P.py, ok = P.ok;
      for (var i = 0; i < m; i++) {
        if (!ok[i]) continue;
        var dx = px[i] - sx, dy = py[i] - sy;
        var along = dx * c + dy * n;
        if (along < 0) continue;
        var off = Math.abs(dx * n - dy * c);
        if (off >= HIT) continue;
        var d = along - Math.sqrt(HIT2 - off * off);
        if (d < best) { best = d; bc = ci; bi = i; }
      }
    }
    if (bc < 0) return null;
    var ch = chains[bc], x = sx + c * best, y = sy + n * best, h = out || {};
    h.t = best; h.c = ch; h.i = bi; h.x = x; h.y = y;
    h.ahead = ahead(ch.path.at(ch.balls[bi].s, AT), x, y);
    return h;
  }
}

// Whether a point lies downstream of the centre at `p`, a `path.at` record: a shot touching
// there goes in ahead of that lantern, and the ray test must predict the same side.
var AT = { x: 0, y: 0, tx: 0, ty: 0 };
function ahead(p, x, y) { return (x - p.x) * p.tx + (y - p.y) * p.ty > 0; }

function positions(cap) {
  return {
    px: new Float64Array(cap), py: new Float64Array(cap), ok: new Uint8Array(cap),
    box: new Float64Array(4 * Math.ceil(cap / BLOCK)), open: new Int32Array(cap), nopen: 0,
  };
}

// `path.covered`, kept small enough for the optimiser to inline so that the number
// argument is not boxed.
function under(bridges, s) {
  for (var k = 0; k < bridges.length; k++) if (bridges[k][0] < s && s < bridges[k][1]) return true;
  return false;
}

function noted(list, n, q) {
  for (var k = 0; k < n; k++) if (list[k] === q) return true;
  return false;
}

export { POWERS };
export { Game };
