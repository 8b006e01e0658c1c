// Solvane sound: music that a small composer improvises without end on a five-note scale,
// one short sound per game event, and a bed of rain noise. Everything is synthesised with
// Web Audio; nothing is built before the player's first gesture (`unlock`). Reads only the
// game's public state that the shell writes into it (`danger`, `playing`) and the events
// it is handed; its randomness is the page's own, never the rules' seeded streams.
import { clamp } from '../rules/path.js';

var SCALE = [0, 2, 5, 7, 9];
var FLOOR = 0.0004; // where every envelope ends: exponential slides cannot reach zero
var LEAD = 0.1;     // seconds: a voice is made at least this long before it sounds

// Pitch of a scale degree; every 5 degrees is an octave, negative degrees work too.
function hz(degree, octave) {
  var d = ((degree % 5) + 5) % 5;
  return 220 * Math.pow(2, (SCALE[d] + 12 * (Math.floor(degree / 5) + (octave || 0))) / 12);
}

function rnd() { return Math.random(); }
function pick(list) { return list[Math.floor(rnd() * list.length)]; }

// A buffer of `seconds` of independent uniform numbers in [-1, 1), each times shape(i, n).
// Filled from `made` (noiseData's channels for this rate, made ahead) when given.
function noiseBuffer(ac, channels, seconds, shape, made) {
  var n = Math.round(ac.sampleRate * seconds), buf = ac.createBuffer(channels, n, ac.sampleRate);
  for (var c = 0; c < channels; c++) {
    if (made) buf.copyToChannel(made[c], c);
    else noiseData(buf.getChannelData(c), shape);
  }
  return buf;
}

function noiseData(data, shape) {
  for (var i = 0, n = data.length; i < n; i++) data[i] = (rnd() * 2 - 1) * (shape ? shape(i, n) : 1);
  return data;
}

// The reverb's impulse and the hits' noise: seconds, channels and shape.
var IMPULSE = [1.8, 2, function (i, n) { var f = 1 - i / n; return f * f * f; }];
var HISS = [1, 1, null];
// Output rates whose noise is made ahead, before the first gesture: filling it then takes
// tens of milliseconds, in the press that may start a level.
var RATES = [44100, 48000];

// Several loud sounds at one instant (three pops) overshoot the compressor's attack and
// would clip hard at the output. A wave shaper adds, beside the compressor's direct path,
// the difference between a soft ceiling and its input: exactly 0 up to KNEE, so everything
// below it comes out bit for bit unchanged, and above it peaks round off towards 1.
var KNEE = 0.9, REACH = 8, HALF = 4000; // curve points every 0.002, one of them on the knee
function guard(ac, from) {
  var scale = ac.createGain(), shaper = ac.createWaveShaper(), curve = new Float32Array(2 * HALF + 1);
  for (var k = 0; k <= 2 * HALF; k++) {
    var x = REACH * (k - HALF) / HALF, a = Math.abs(x);
    curve[k] = a <= KNEE ? 0 : Math.sign(x) * (KNEE + (1 - KNEE) * Math.tanh((a - KNEE) / (1 - KNEE))) - x;
  }
  scale.gain.value = 1 / REACH; // the curve spans ±REACH
  shaper.curve = curve;
  from.connect(scale);
  scale.connect(shaper);
  shaper.connect(ac.destination);
  return shaper;
}

// ---------------------------------------------------------------- composer tables
var ROOTS = [0, 3, 2, 3];                 // chord root of each bar of the four-bar cycle
var ACCOMP = [2, 4, 3];                   // accompaniment above the root, by ⌊step / 4⌋ mod 3
var MELODY = [1, 0, 0.35, 0.25, 0.7, 0, 0.55, 0.2, 0.85, 0, 0.35, 0.3, 0.6, 0, 0.4, 0.15];
var MOVES = [-2, -1, -1, 1, 1, 2, 3];     // melody steps, upward more likely
var AHEAD = 0.35;                         // seconds of music scheduled ahead of the clock

// ---------------------------------------------------------------- event sounds
// One row per event type; t is the audio clock now, d the event's data. Types missing
// here ("go", "gust", "miss") make no sound.
function knock(s, t) {
  s.hit(t, 0.4, 2600, 0.035, s.sg, 4);
  s.tone(t, 900, 620, 0.05, 0.2, 'triangle');
}
// Plucks of the given degrees on the effects bus, the i-th at t + gap × i.
function run(s, degrees, t, gap, v, len, bright) {
  for (var i = 0; i < degrees.length; i++) s.pluck(hz(degrees[i]), t + gap * i, v, s.sg, len, bright);
}
// The tube is full (or a wave begins): degree 5 + i at 0.08 s × i.
var FANFARE = [0, 2, 4, 5];
function fanfare(s, t) {
  FANFARE.forEach(function (i) { s.pluck(hz(5 + i), t + 0.08 * i, 0.45, s.sg, 1.6, 4); });
}

var POWERS = {
  back: function (s, t) { s.tone(t, 900, 170, 0.8, 0.3, 'triangle'); },
  slow: function (s, t) { s.tone(t, 420, 190, 0.9, 0.35, 'sine'); },
  aim: function (s, t) { run(s, [11, 12, 13, 14], t, 0.07, 0.3, 0.6, 6); },
  bomb: function () { /* its "blast" has sounded */ },
};

var EVENTS = {
  fire: function (s, t) {
    s.hit(t, 0.4, 900, 0.09, s.sg, 1.2);
    s.tone(t, 260, 520, 0.09, 0.3, 'sine');
  },
  swap: function (s, t) { run(s, [7, 9], t, 0.05, 0.2, 0.2, 4); },
  // The shell's own: a shot asked for before "go", two soft falling notes.
  early: function (s, t) {
    s.tone(t, 440, 330, 0.16, 0.16, 'sine');
    s.tone(t + 0.09, 330, 262, 0.18, 0.13, 'sine');
  },
  hit: knock,
  clack: knock,
  pop: function (s, t, d) {
    var n = Math.max(3, d.pops ? d.pops.length : 0), lvl = d.lvl || 0;
    var k = 5 + Math.min(9, 2 * lvl + Math.min(4, n - 3)), degrees = [];
    s.hit(t, 0.5, 700, 0.22, s.sg, 0.8);
    for (var i = 0; i < Math.min(6, 3 + lvl); i++) degrees.push(k + i);
    run(s, degrees, t, 0.055, 0.42, 0.75, 6);
    var gap = (d.notes || []).some(function (note) { return note.kind === 'gap'; });
    if (gap) run(s, [12, 14, 16, 18, 20], t + 0.15, 0.045, 0.26, 0.5, 6);
  },
  blast: function (s, t) {
    s.hit(t, 1.2, 180, 0.7, s.sg, 0.5);
    s.tone(t, 150, 34, 0.55, 0.9, 'sine');
    for (var i = 0; i < 9; i++) s.hit(t + 0.12 + 0.5 * rnd(), 0.25, 3000 + 3000 * rnd(), 0.04, s.sg, 3);
  },
  power: function (s, t, d) { var p = POWERS[d.power]; if (p) p(s, t); },
  bloom: function (s, t) { run(s, [10, 12, 14], t, 0.12, 0.2, 0.9, 4); },
  lotus: function (s, t) { run(s, [6, 7, 8, 9, 10, 11, 12, 13], t, 0.05, 0.32, 0.8, 6); },
  full: fanfare,
  wave: fanfare,
  sink: function (s, t) { if (rnd() < 0.4) s.tone(t, 500 + 300 * rnd(), 120, 0.16, 0.16, 'sine'); },
  lost: function (s, t) {
    s.tone(t, 330, 50, 1.6, 0.6, 'triangle');
    s.hit(t, 0.7, 300, 1.6, s.sg, 0.6);
  },
  won: function (s, t) { run(s, [5, 7, 8, 10, 8, 10, 12, 15], t + 0.1, 0.13, 0.5, 1.5, 5); },
  gustWarn: function (s, t, d) { s.gust(t, d.dir > 0); },
  thunder: function (s, t, d) {
    var v = 1.2 - 0.5 * (d.far || 0); // a nearer bolt is louder
    s.hit(t, v, 95, 2.6, s.sg, 0.5);
    s.tone(t, 62, 28, 1.9, 0.6 * v, 'sine');
    for (var i = 0; i < 5; i++) s.hit(t + 0.1 + 0.24 * i + 0.2 * rnd(), 0.5 * v, 70 + 120 * rnd(), 0.7, s.sg, 0.7);
  },
  ui: function (s, t) { run(s, [8], t, 0, 0.22, 0.25, 4); },
};

// ---------------------------------------------------------------- the engine
class Sound {
  constructor() {
    this.music = 0.6;
    this.sfx = 0.8;
    this.ready = false;
    this.danger = 0;
    this.playing = false;
    this.ac = null;
    this.mg = this.sg = null;
    this.rev = null;
    this.noise = null;
    this.rg = null;
    this.wet = null;
    this.next = 0;
    this.beat = 0;
    this.deg = 5;
    this.timer = null;
    this.eager = false; // the composer is making its notes: none waits for a timer
    this.tried = false; // the first unlock has happened, with or without audio support
    this.made = null;   // noise made ahead by output rate (ahead), until build takes it
  }

  // The audio context of the page, or null without Web Audio. Tests replace it with an
  // offline context so that the engine can be heard without speakers.
  context() {
    var C = globalThis.AudioContext || globalThis.webkitAudioContext;
    return C ? new C() : null;
  }

  unlock() {
    if (this.tried) { this.wake(); return; }
    this.tried = true;
    var ac = null;
    try { ac = this.context(); } catch (e) { ac = null; }
    if (!ac) return; // mute for good
    this.ac = ac;
    this.build();
    this.ready = true;
    this.setVolumes(this.music, this.sfx);
    this.next = ac.currentTime + 0.2;
    this.beat = 0;
    this.deg = 5;
    var self = this;
    this.timer = setInterval(function () { self.compose(); }, 120);
    // A context made outside a gesture, or on some phones, starts suspended.
    this.wake();
  }

  build() {
    var ac = this.ac;
    this.out = ac.createDynamicsCompressor();
    this.out.threshold.value = -14;
    this.out.connect(ac.destination);
    this.guard = guard(ac, this.out);
    this.mg = ac.createGain();
    this.sg = ac.createGain();
    this.mg.connect(this.out);
    this.sg.connect(this.out);
    // One shared reverb, fed through a send per bus so that each volume setting also
    // scales its own reverberated plucks: at 0 (or muted) nothing of it is heard.
    this.rev = ac.createConvolver();
    var made = this.made && this.made[ac.sampleRate];
    this.made = null;
    this.rev.buffer = noiseBuffer(ac, IMPULSE[1], IMPULSE[0], IMPULSE[2], made && made.impulse);
    this.mrev = ac.createGain();
    this.srev = ac.createGain();
    this.mrev.connect(this.rev);
    this.srev.connect(this.rev);
    this.ret = ac.createGain();
    this.ret.gain.value = 0.3;
    this.rev.connect(this.ret);
    this.ret.connect(this.out);
    this.noise = noiseBuffer(ac, HISS[1], HISS[0], HISS[2], made && made.hiss);
  }

  // Makes the noise of `build` ahead for the usual output rates (before the first gesture;
  // nothing of Web Audio is touched), and has the browser start its audio side: asked which
  // devices there are, it does so off the page's thread, and the first context of the page,
  // made at the gesture, then takes a few milliseconds instead of some forty.
  ahead() {
    if (this.tried || this.made) return;
    var md = globalThis.navigator && navigator.mediaDevices;
    if (md && md.enumerateDevices) md.enumerateDevices().catch(function () { /* the gesture pays instead */ });
    var made = this.made = {};
    RATES.forEach(function (rate) {
      var one = function (spec) {
        var out = [];
        for (var c = 0; c < spec[1]; c++) out.push(noiseData(new Float32Array(Math.round(rate * spec[0])), spec[2]));
        return out;
      };
      made[rate] = { impulse: one(IMPULSE), hiss: one(HISS) };
    });
  }

  wake() {
    if (!this.ready || this.ac.state === 'running') return;
    try {
      var p = this.ac.resume();
      if (p && p.catch) p.catch(function () { /* the next gesture asks again */ });
    } catch (e) { /* refused: the next gesture asks again */ }
  }

  setVolumes(music, sfx) {
    this.music = music;
    this.sfx = sfx;
    if (!this.ready) return;
    this.mg.gain.value = music * 0.5;
    this.sg.gain.value = sfx * 0.8;
    // At the default volumes each pluck reaches the reverb at its full envelope level.
    this.mrev.gain.value = music / 0.6;
    this.srev.gain.value = sfx / 0.8;
  }

  rain(level) {
    if (!this.ready || level === this.wet) return;
    var ac = this.ac;
    if (!this.rg) {
      if (!level) return; // no rain has ever fallen: build nothing
      var src = ac.createBufferSource();
      // Sparse loud drops over a steady hiss.
      src.buffer = noiseBuffer(ac, 1, 5, function () { return rnd() < 0.002 ? 1 : 0.35; });
      src.loop = true;
      var hp = ac.createBiquadFilter(), lp = ac.createBiquadFilter();
      hp.type = 'highpass';
      hp.frequency.value = 500;
      lp.type = 'lowpass';
      lp.frequency.value = 5200;
      this.rg = ac.createGain();
      this.rg.gain.value = 0;
      src.connect(hp);
      hp.connect(lp);
      lp.connect(this.rg);
      this.rg.connect(this.sg);
      src.start();
    }
    this.wet = level;
    this.rg.gain.setTargetAtTime(level * 0.3, ac.currentTime, 0.25);
  }

  event(type, data) {
    if (!this.ready || this.ac.state !== 'running') return; // dropped, never queued
    var play = EVENTS[type];
    if (play) play(this, this.ac.currentTime, data || {});
  }

  // ---------------------------------------------------------------- composer
  compose() {
    if (!this.ready || this.ac.state !== 'running') return;
    var now = this.ac.currentTime;
    // After a suspension skip the missed steps rather than playing them in a burst.
    if (this.next < now) this.next = now + 0.05;
    // The composer runs in a timer task of its own, outside the frames, and schedules ahead
    // so that a stalled page (a level being built) shifts nothing: it makes its notes now.
    this.eager = true;
    while (this.next < now + AHEAD) this.step(this.next);
    this.eager = false;
  }

  step(t) {
    var b = this.beat++, bar = Math.floor(b / 16), p = b % 16;
    var hot = this.danger > 0.45 && this.playing;
    var len = hot ? 0.15 : this.playing ? 0.2 : 0.25;
    var root = ROOTS[bar % 4], mg = this.mg;
    this.next += len;
    if (p === 0 || p === 10) this.pluck(hz(root, -1), t, 0.5, mg, 2.2, 2);
    if (p % 4 === 2) this.pluck(hz(root + ACCOMP[Math.floor(p / 4) % 3]), t, 0.13, mg, 0.8, 3);
    // The end of every four-bar phrase thins out.
    var chance = MELODY[p] * (bar % 4 === 3 && p >= 8 ? 0.3 : 1);
    if (rnd() < chance) {
      // Each bar opens on its chord root an octave up.
      this.deg = p === 0 ? root + 5 : clamp(this.deg + pick(MOVES), 3, 12);
      this.pluck(hz(this.deg), t, 0.26, mg, 1.3, 5);
      if (rnd() < 0.12) this.pluck(hz(this.deg + 1), t + len / 2, 0.14, mg, 0.8, 5);
    }
    if (!this.playing) return;
    if (p === 0 || p === 8) this.tone(t, 130, 58, 0.22, 0.4, 'sine', mg);
    if (p === 4 || p === 12 || (hot && p % 2 === 0)) this.hit(t, 0.16, 1900, 0.05, mg, 7);
    // The heartbeat follows the effects volume.
    if (hot && p % 4 === 0) this.tone(t, 98, 46, 0.2, 0.75, 'sine', this.sg);
  }

  // ---------------------------------------------------------------- voices
  // Every note is a few fresh nodes scheduled at t and stopped at its end. Making an
  // audio node costs the page far more than scheduling it, so an event's voice that starts
  // well ahead is made by a timer shortly before it sounds: a burst of notes (a chain pop,
  // a firework, a fanfare) is then built a few at a time instead of in one long frame.
  // A note asked for is kept even if the context stops before it is made: its clock
  // stops too, so the note still sounds at its time once the context runs again.
  at(t, make) {
    var wait = t - LEAD - this.ac.currentTime;
    if (wait <= 0 || this.eager) make();
    else this.after(make, wait * 1000);
  }

  // The timer behind `at`; tests that run an offline clock stand in for it.
  after(fn, ms) { setTimeout(fn, ms); }

  // A plucked string: detuned triangle and sawtooth through a closing low-pass.
  pluck(f, t, v, bus, len, bright) {
    len = len === undefined ? 1.1 : len;
    bright = bright === undefined ? 4 : bright;
    var self = this;
    this.at(t, function () {
      var ac = self.ac, lp = ac.createBiquadFilter(), env = ac.createGain();
      lp.type = 'lowpass';
      var top = f * bright * 2, end = f * 1.4, shut = t + 0.6 * len, nyq = ac.sampleRate / 2;
      lp.frequency.setValueAtTime(Math.min(top, nyq), t);
      if (top > nyq) {
        // High notes start above what the rate can carry. The platform would clamp the
        // slide there (warning about every note); holding the cutoff at the top until the
        // slide comes down through it keeps the same slide without the warning.
        lp.frequency.setValueAtTime(nyq, t + (shut - t) * Math.log(nyq / top) / Math.log(end / top));
      }
      lp.frequency.exponentialRampToValueAtTime(end, shut);
      for (var k = 0; k < 2; k++) {
        var ratio = k ? 1.003 : 1, osc = ac.createOscillator();
        osc.type = k ? 'sawtooth' : 'triangle';
        osc.frequency.setValueAtTime(f * ratio * 1.012, t);
        osc.frequency.exponentialRampToValueAtTime(f * ratio, t + 0.06);
        if (k) {
          var g = ac.createGain();
          g.gain.value = 0.28;
          osc.connect(g);
          g.connect(lp);
        } else {
          osc.connect(lp); // at gain 1 the triangle needs no gain node
        }
        osc.start(t);
        osc.stop(t + len);
      }
      env.gain.setValueAtTime(0, t);
      env.gain.linearRampToValueAtTime(v, t + 0.005);
      env.gain.exponentialRampToValueAtTime(FLOOR, t + len);
      lp.connect(env);
      env.connect(bus);
      env.connect(bus === self.mg ? self.mrev : self.srev);
    });
  }

  // Band-passed noise: knocks, splashes, crackle, rumble.
  hit(t, v, freq, len, bus, q) {
    // Drawn now, in the order the sounds ask for their random numbers, even if made later.
    var self = this, offset = rnd() * 0.5;
    this.at(t, function () {
      var n = self.band(t, offset, len, q === undefined ? 1 : q, bus);
      n.bp.frequency.value = freq;
      n.g.gain.setValueAtTime(v, t);
      n.g.gain.exponentialRampToValueAtTime(FLOOR, t + len);
    });
  }

  // The shared noise from `offset`, looped (thunder, the loss and the wind outlast its one
  // second), through a band-pass of quality q and a gain into the bus, from t to t + len.
  // The caller moves the filter and the gain.
  band(t, offset, len, q, bus) {
    var ac = this.ac, src = ac.createBufferSource(), bp = ac.createBiquadFilter(), g = ac.createGain();
    src.buffer = this.noise;
    src.loop = true;
    bp.type = 'bandpass';
    bp.Q.value = q;
    src.connect(bp);
    bp.connect(g);
    g.connect(bus);
    src.start(t, offset);
    src.stop(t + len);
    return { bp: bp, g: g };
  }

  // A gliding oscillator.
  tone(t, f0, f1, len, v, type, bus) {
    var self = this;
    this.at(t, function () {
      var ac = self.ac, osc = ac.createOscillator(), g = ac.createGain();
      osc.type = type || 'sine';
      osc.frequency.setValueAtTime(f0, t);
      osc.frequency.exponentialRampToValueAtTime(f1, t + len);
      g.gain.setValueAtTime(v, t);
      g.gain.exponentialRampToValueAtTime(FLOOR, t + len);
      osc.connect(g);
      g.connect(bus || self.sg);
      osc.start(t);
      osc.stop(t + len);
    });
  }

  // The wind of a coming gust: looped noise through a sweeping band-pass, rising towards
  // the gust's start and dying after it; a gust downstream sweeps up, one back sweeps down.
  gust(t, down) {
    var n = this.band(t, 0, 3.5, 2.4, this.sg), f = n.bp.frequency, g = n.g.gain;
    f.setValueAtTime(down ? 320 : 900, t);
    f.linearRampToValueAtTime(down ? 980 : 340, t + 1.8);
    f.linearRampToValueAtTime(260, t + 3.4);
    g.setValueAtTime(FLOOR, t);
    g.exponentialRampToValueAtTime(0.7, t + 1.1);
    g.setValueAtTime(0.7, t + 2.2);
    g.exponentialRampToValueAtTime(FLOOR, t + 3.5);
  }
}

Sound.hz = hz;
export { Sound };
