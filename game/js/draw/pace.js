// The quality step: from the measured intervals between display frames it chooses how much
// the renderer draws (the canvas resolution, the resolution of the night's light maps, the
// share of rain drops and fog banks), one rung lower when frames come slower than 40 a second,
// one rung higher again when they have kept the display's pace for a while. A machine that
// keeps up (a graphics processor, a small window) stays on the top rung and nothing changes.
// Pure: the shell feeds it the intervals and applies the rung; it touches nothing else.

// The rungs, best first: canvas pixels per layout pixel, map pixels per board unit of the
// night's halo map and of its live light map, share of drops and fog. The last is the floor:
// still sharp enough to read every lantern.
var RUNGS = [
  { scale: 1, halo: 1 / 16, live: 1 / 24, share: 1 },
  { scale: 0.85, halo: 1 / 16, live: 1 / 24, share: 0.8 },
  { scale: 0.72, halo: 1 / 32, live: 1 / 32, share: 0.65 },
  { scale: 0.6, halo: 1 / 32, live: 1 / 32, share: 0.5 },
];
// A window of frames is judged when it spans this long (ms); its median interval is slow
// above SLOW and keeps up under KEEP (the display's 60 a second with some slack).
var SPAN = 1500, SLOW = 25, KEEP = 18.5;
// Windows kept up in a row before a step up; doubled after each step up that had to be
// taken back, so a machine on the edge settles instead of swinging.
var PATIENCE = 2, MOST = 32;

class Pace {
  constructor() {
    this.rung = 0;
    this.ms = [];
    this.sum = 0;
    this.good = 0;
    this.patience = PATIENCE;
    this.rose = false;
  }

  get step() { return RUNGS[this.rung]; }

  // One interval of ms between frames; counting is false while nothing is in play (menus,
  // a hidden page), which starts the window again. True when the rung changed.
  frame(ms, counting) {
    if (!counting || ms > 250) { this.ms.length = 0; this.sum = 0; return false; }
    this.ms.push(ms);
    this.sum += ms;
    if (this.sum < SPAN) return false;
    var list = this.ms.sort(function (a, b) { return a - b; }), mid = list[list.length >> 1];
    this.ms.length = 0;
    this.sum = 0;
    if (mid > SLOW) {
      this.good = 0;
      if (this.rose) this.patience = Math.min(MOST, 2 * this.patience);
      this.rose = false;
      if (this.rung === RUNGS.length - 1) return false;
      this.rung += 1;
      return true;
    }
    this.rose = false;
    if (mid > KEEP || this.rung === 0) { this.good = 0; return false; }
    if (++this.good < this.patience) return false;
    this.good = 0;
    this.rung -= 1;
    this.rose = true;
    return true;
  }
}

Pace.RUNGS = RUNGS;
export { Pace };
