// Solvane rules: a game played again from its claim. `Rerun` plays the log at the steps it
// names, for a watcher; `phatLai`, the replay check a server runs, is a Rerun run to the
// game's end that refuses a log no real game could hold. Never touches the page.
import { claimLevel } from './claim.js';
import { DT, Game } from './game.js';
import { LEVELS, level as levelAt, levelSky } from './levels.js';
import { GOC } from './path.js';

// A log entry's form: [step] for a swap, [step, angle × GOC] for a shot, whole numbers.
function isEntry(e) {
  return Array.isArray(e) && (e.length === 1 || (e.length === 2 && Number.isInteger(e[1]))) && Number.isInteger(e[0]);
}

// Plays a claim again step by step, acting on its log at the steps it names. It runs on to
// the claim's last step after the game ends, so a watcher sees the river drain or the last
// shots land as the player did. `on` hears the game's events. A log no real game could hold
// (an entry out of order, past the claim's last step or of another form, or an action the
// game refused) stops it at that entry with `fault` set.
class Rerun {
  constructor(claim, on, level) {
    this.claim = claim;
    level = level || claimLevel(claim);
    var sky = claim.sky;
    if (sky === undefined || sky === null) sky = levelSky(level, claim.seed);
    this.game = new Game(level, { seed: claim.seed, sky: sky, on: on });
    this.i = 0;
    this.fault = false;
  }

  get done() { return this.fault || !(this.game.nhip < this.claim.last); }

  get ended() { return this.game.state === 'won' || this.game.state === 'lost'; }

  // The log entry acted on next, or null when the log is spent.
  get ahead() { return this.i < this.claim.log.length ? this.claim.log[this.i] : null; }

  // Acts on the entries due at this step, then steps on; false at the claim's last step or
  // at a fault.
  step() {
    var g = this.game, log = this.claim.log;
    for (; this.i < log.length; this.i++) {
      var e = log[this.i];
      if (!isEntry(e) || e[0] < g.nhip || e[0] > this.claim.last) { this.fault = true; return false; }
      if (e[0] !== g.nhip) break;
      var len = g.nhatKy.length;
      if (e.length === 1) g.swap();
      else {
        g.shooter.angle = e[1] / GOC;
        g.fire();
      }
      // A refused action logs nothing; a real game never logged it.
      if (g.nhatKy.length === len || g.nhatKy[len][1] !== e[1]) { this.fault = true; return false; }
    }
    // Written so that a last step that is no number ends the game where it stands.
    if (!(g.nhip < this.claim.last)) return false;
    g.update(DT);
    return true;
  }

  // Runs up to step `n` (or the claim's end) without pause.
  runTo(n) {
    while (this.game.nhip < n && this.step()) { /* steps */ }
  }
}

// The replay check a server runs on a claimed game: null when the log cannot belong to a
// real game, else the result record. `man` is a level index or a drawn river's level record
// (`riverLevel`), whose own sky is its default. The game is played until it ends or the
// claim's last step; every entry of the log must have been acted on by then.
function phatLai(man, hat, nhatKy, nhipCuoi, troi) {
  // A level record stands for a drawn river or an endless game; a number, for one of the 40.
  var drawn = man !== null && typeof man === 'object' && (man.custom === true || man.endless === true);
  if (!drawn && (!Number.isInteger(man) || man < 0 || man >= LEVELS)) return null;
  if (!Array.isArray(nhatKy)) return null;
  var r = new Rerun({ seed: hat, log: nhatKy, last: nhipCuoi, sky: troi }, null, drawn ? man : levelAt(man));
  while (!r.ended && r.step()) { /* steps */ }
  if (r.fault || r.i < nhatKy.length) return null;
  return resultOf(r.game);
}

// The result record of a game as it stands: won, the rules' score, and the steps and
// seconds it took; a game that has ended took those of its end, however long it runs on.
function resultOf(g) {
  var end = g.ended;
  return { thang: g.state === 'won', diem: g.score, nhip: end ? end.nhip : g.nhip, giay: end ? end.time : g.time };
}

export { Rerun, phatLai, resultOf };
