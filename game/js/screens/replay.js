// Watching a game again (`Replay`): drives a `Rerun` of a claim through the renderer
// and the sound engine at 1×, 2× or 4×, paused, seeked to any step, five seconds back or on, or
// to the next burst. A seek back plays the
// claim again from its start, a seek ahead plays on; either runs with nobody listening and
// nothing drawn, then hands the game to the renderer, and the scrubber seeks at most once a
// frame. Between shots the boat turns towards the angle the next shot was fired at, as the
// player turned it. Calls only the renderer's `setLevel`, `event` and `weather`; the watch
// screen (watch.js) shows it and asks its acts. It never touches the page, the progress
// record or the run store.
import { Rerun } from '../rules/check.js';
import { claimLevel } from '../rules/claim.js';
import { GOC } from '../rules/path.js';
import { DT } from '../rules/game.js';

var SPEEDS = [1, 2, 4];
var TURN = 12;          // how fast the boat turns towards the next shot, per second
var MAX_STEPS = 4 * 8;  // steps in one frame at most: 4× of a 67 ms frame
var SKIP = 5 * 120;     // a seek back or on: five seconds
var LEAD = 60;          // the next burst is shown from half a second before it

function wrap(a) { return Math.atan2(Math.sin(a), Math.cos(a)); }

class Replay {
  constructor(view, sound) {
    this.view = view;
    this.sound = sound;
    this.run = null;
    this.re = null;
    this.speed = 1;
    this.paused = false;
    this.acc = 0;
    this.quiet = false;
    this.want = null;
    // The heads-up row of a replay: no lives, nothing banked, the replayed score alone.
    this.hud = { lives: 0, banked: 0, waveFrom: 0, mouse: null };
    var self = this;
    this.hear = function (type, data) {
      if (self.quiet) return;
      self.view.event(type, data);
      self.sound.event(type, data);
      // An endless game's wave brings its own weather.
      if (type === 'wave') self.view.weather.set(self.re.game.sky);
    };
  }

  get game() { return this.re && this.re.game; }
  get last() { return this.run ? this.run.claim.last : 0; }

  // Starts watching `run` ({ claim, night }) from its first step.
  open(run) {
    this.run = run;
    this.re = null;
    this.bursts = null;
    // One level record for every seek: its courses are resampled once.
    this.lv = claimLevel(run.claim);
    this.lv.glow = !!run.night;
    this.speed = 1;
    this.paused = false;
    this.seek(0);
  }

  close() {
    this.run = null;
    this.re = null;
    this.lv = null;
    this.bursts = null;
  }

  // Seeks `by` steps on (or back, below 0) from the step shown.
  skip(by) {
    if (!this.re) return;
    this.want = null;
    this.seek(this.re.game.nhip + by);
  }

  // Seeks to just before the next burst after the step shown; at the last one, nothing.
  // The bursts' steps are found once, by playing the claim through unheard and undrawn.
  nextBurst() {
    if (!this.re) return;
    if (!this.bursts) {
      var list = this.bursts = [], re = new Rerun(this.run.claim, function (type) {
        if (type === 'pop' && list[list.length - 1] !== re.game.nhip) list.push(re.game.nhip);
      }, this.lv);
      re.runTo(Infinity);
    }
    var at = this.re.game.nhip;
    for (var i = 0; i < this.bursts.length; i++) {
      var to = Math.max(0, this.bursts[i] - LEAD);
      if (to > at) { this.want = null; this.seek(to); return; }
    }
  }

  // The next speed round 1×, 2×, 4×.
  nextSpeed() {
    this.setSpeed(SPEEDS[(SPEEDS.indexOf(this.speed) + 1) % SPEEDS.length]);
  }

  // Plays the claim up to step `n`, silently and undrawn: from its start when `n` lies
  // behind the step shown, else on from there (the same game either way, sooner).
  seek(n) {
    var level = this.lv, to = Math.max(0, Math.min(this.last, Math.round(n)));
    if (!this.re || to < this.re.game.nhip) this.re = new Rerun(this.run.claim, this.hear, level);
    this.quiet = true;
    this.re.runTo(to);
    this.quiet = false;
    this.acc = 0;
    this.view.setLevel(level);
    this.view.weather.set(this.re.game.sky);
    return this.re.game.nhip;
  }

  // One step of play, with the boat turning towards the next shot's angle.
  step() {
    var g = this.re.game, next = this.re.ahead, sh = g.shooter;
    if (next && next.length === 2) {
      sh.angle += wrap(next[1] / GOC - sh.angle) * Math.min(1, TURN * DT);
    }
    return this.re.step();
  }

  // Advances the replay by a display frame of `dt` seconds at its speed.
  frame(dt) {
    if (this.want !== null && this.re) {
      this.seek(this.want);
      this.want = null;
      return;
    }
    if (!this.re || this.paused || this.re.done) return;
    this.acc += dt * this.speed;
    for (var n = 0; this.acc >= DT && n < MAX_STEPS; n++) {
      this.acc -= DT;
      if (!this.step()) { this.acc = 0; break; }
    }
    if (this.acc >= DT) this.acc = 0;
  }

  toggle() {
    if (this.re && this.re.done) { this.seek(0); this.paused = false; }
    else this.paused = !this.paused;
  }

  setSpeed(v) {
    if (SPEEDS.indexOf(v) >= 0) this.speed = v;
  }
}

Replay.SKIP = SKIP;
export { Replay };
