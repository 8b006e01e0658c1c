// Solvane rules: the automatic player (`Bot`), which plays a game as a player would, through
// the ray test, `swap`, `fire` and the boat's angle, from a seeded stream of its own. Never
// touches the page.
import { lerp, rng, tron } from './path.js';

// The directions the automatic player looks along, every 2.5°, rounded as the boat's own
// aim is: its choices then agree on every engine, so a river it tried (the daily) is the
// same river everywhere.
var LOOKS = 144, LOOK_X = [], LOOK_Y = [];
for (var look = 0; look < LOOKS; look++) {
  LOOK_X.push(tron(Math.cos(look * 2.5 * Math.PI / 180)));
  LOOK_Y.push(tron(Math.sin(look * 2.5 * Math.PI / 180)));
}

// Plays a game like a player would: it sees only the ray test and acts only through
// `swap`, `fire` and the boat's angle, with a stream of its own.
class Bot {
  constructor(game, skill, seed) {
    this.g = game;
    this.skill = skill === undefined ? 0.8 : skill;
    this.wait = 0.4;
    this.rand = rng(seed === undefined ? 7 : seed);
    this.want = null;
  }

  value(angle, color) { return this.worth(this.g.trace(angle), color); }

  worth(h, color) {
    if (!h) return -5;
    var b = h.c.balls, lo = h.ahead ? h.i : h.i - 1, hi = lo + 1, run = 0, first;
    for (first = true; lo >= 0 && b[lo].color === color && (first || b[lo + 1].linked); first = false) {
      run++;
      lo--;
    }
    for (first = true; hi < b.length && b[hi].color === color && (first || b[hi].linked); first = false) {
      run++;
      hi++;
    }
    var v = run >= 2 ? 20 + 3 * run : run === 1 ? 6 : 0;
    // The burst would bring two like lanterns together for a chain reaction.
    if (run >= 2 && lo >= 0 && hi < b.length && b[lo].color === b[hi].color) v += 14;
    return v + 6 * (b[h.i].s / h.c.path.len);
  }

  update(dt) {
    var g = this.g, sh = g.shooter;
    if (g.state !== 'play') return;
    this.wait -= dt;
    if (this.wait <= 0) {
      if (this.want === null) this.choose();
      else {
        sh.angle = this.want;
        g.fire();
        this.want = null;
        this.wait = lerp(1.15, 0.35, this.skill) * (0.8 + 0.4 * this.rand());
      }
    }
    if (this.want !== null) {
      var d = this.want - sh.angle;
      sh.angle += Math.atan2(Math.sin(d), Math.cos(d)) * Math.min(1, 22 * dt);
    }
  }

  choose() {
    var g = this.g, sh = g.shooter, best = -1e9, angle = 0, useNext = false;
    g._fill();
    for (var k = 0; k < LOOKS; k++) {
      var a = k * 2.5 * Math.PI / 180;
      var h = g._ray(LOOK_X[k], LOOK_Y[k]);
      var v = this.worth(h, sh.cur);
      if (v > best) { best = v; angle = a; useNext = false; }
      v = this.worth(h, sh.next) - 1;
      if (v > best) { best = v; angle = a; useNext = true; }
    }
    if (useNext) g.swap();
    this.want = angle + (this.rand() - 0.5) * 0.16 * (1 - this.skill);
    this.wait = 0.12;
  }
}

export { Bot };
