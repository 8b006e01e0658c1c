// The sound engine, heard through offline contexts in headless Chromium (test/harness/audio.html
// holds the harness `H`). Voices are recorded by a spy that still lets them play, so a test
// can check both which notes were asked for and what came out of the compressor.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';

let session, page;
before(async () => {
  session = await openPage('test/harness/audio.html');
  page = session.page;
});
after(async () => {
  const errors = session.errors;
  await session.close();
  assert.deepEqual(errors, [], 'the page logged errors');
});

const near = (a, b, eps = 0.01) => Math.abs(a - b) <= eps;

test('before the first gesture nothing is built and nothing sounds, but the browser is asked for its audio devices; volumes wait for the graph', async () => {
  const r = await page.evaluate(async () => {
    // Count every audio context the page makes, whatever its kind, and the asks for devices.
    let made = 0, asked = 0;
    const Live = window.AudioContext, md = navigator.mediaDevices, list = md.enumerateDevices;
    window.AudioContext = class extends Live { constructor(...a) { super(...a); made++; } };
    md.enumerateDevices = function () { asked++; return list.call(this); };
    const snd = new SV.Sound();
    snd.ahead();
    md.enumerateDevices = list;
    snd.setVolumes(0.3, 0.5);
    snd.event('pop', { pops: [{}, {}, {}], lvl: 0, notes: [] });
    snd.event('thunder', { far: 0.2 });
    snd.rain(0.8);
    snd.compose();
    snd.wake();
    const before = { made, asked, ready: snd.ready, ac: snd.ac, music: snd.music, sfx: snd.sfx };
    snd.unlock();
    clearInterval(snd.timer);
    const live = { made, state: snd.ac.state, mg: snd.mg.gain.value, sg: snd.sg.gain.value };
    await snd.ac.close();
    window.AudioContext = Live;

    // The same with the offline seam: the early events are not heard once the graph exists.
    const off = H.make(1.5);
    const calls = H.spy(off);
    off.setVolumes(0, 0.8);
    off.event('won');
    off.event('fire');
    H.unlock(off);
    const buf = await H.render(off);
    return { before, live, music: calls.filter((c) => c.bus === 'music').length, sfx: calls.filter((c) => c.bus === 'sfx').length, peak: H.stats(buf).peak };
  });
  assert.deepEqual(r.before, { made: 0, asked: 1, ready: false, ac: null, music: 0.3, sfx: 0.5 });
  assert.equal(r.live.made, 1);
  assert.ok(near(r.live.mg, 0.15, 1e-6) && near(r.live.sg, 0.4, 1e-6), JSON.stringify(r.live));
  // Only the music played, at volume 0: nothing of the early events came back.
  assert.ok(r.music > 0);
  assert.equal(r.sfx, 0);
  assert.equal(r.peak, 0);
});


test('noise made ahead of the first gesture is the noise the reverb and hits then carry, shaped alike, at the context\'s rate', async () => {
  const r = await page.evaluate(() => {
    const out = {};
    for (const rate of [44100, 48000, 22050]) {
      const snd = H.make(0.1), usual = H.RATE;
      snd.ahead();
      const made = snd.made[rate];
      H.RATE = rate;
      H.unlock(snd);
      H.RATE = usual;
      const imp = [0, 1].map((c) => snd.rev.buffer.getChannelData(c)), hiss = snd.noise.getChannelData(0);
      const n = imp[0].length;
      // The impulse decays as the cube of the time left: its tail is near silent.
      const tail = Math.max(...imp[0].slice(n - 100).map(Math.abs));
      out[rate] = {
        used: !!made && made.impulse.every((ch, c) => ch.every((x, i) => x === imp[c][i])) && made.hiss[0].every((x, i) => x === hiss[i]),
        length: n, hiss: hiss.length, tail: tail < 1e-5, kept: snd.made,
      };
    }
    return out;
  });
  assert.deepEqual(r[44100], { used: true, length: 79380, hiss: 44100, tail: true, kept: null });
  assert.deepEqual(r[48000], { used: true, length: 86400, hiss: 48000, tail: true, kept: null });
  // A rate not made ahead fills its buffers at the gesture, as before.
  assert.deepEqual(r[22050], { used: false, length: 39690, hiss: 22050, tail: true, kept: null });
});
test('without Web Audio, or with a context the page refuses, the game stays silent for good', async () => {
  const r = await page.evaluate(() => {
    const saved = [window.AudioContext, window.webkitAudioContext];
    window.AudioContext = undefined;
    window.webkitAudioContext = undefined;
    const none = new SV.Sound();
    none.unlock();
    [window.AudioContext, window.webkitAudioContext] = saved;
    none.unlock(); // audio is back, but the first gesture already decided
    none.event('pop', {});
    none.rain(1);
    none.compose();
    none.setVolumes(1, 1);
    const refused = new SV.Sound();
    refused.context = () => { throw new Error('too many contexts'); };
    refused.unlock();
    return [none.ready, none.ac, refused.ready, refused.ac];
  });
  assert.deepEqual(r, [false, null, false, null]);
});

test('scale degrees give the five-note pitches, octaves every five degrees', async () => {
  const cases = [[0, 0, 220], [1, 0, 246.94], [2, 0, 293.66], [3, 0, 329.63], [4, 0, 369.99], [5, 0, 440],
    [6, 0, 493.88], [7, 0, 587.33], [8, 0, 659.26], [9, 0, 739.99], [10, 0, 880], [15, 0, 1760], [20, 0, 3520],
    [0, -1, 110], [2, -1, 146.83], [3, -1, 164.81], [-1, 0, 184.997], [-5, 0, 110]];
  const got = await page.evaluate((c) => c.map(([d, o]) => SV.Sound.hz(d, o)), cases);
  cases.forEach(([d, o, f], i) => assert.ok(near(got[i], f, 0.01), `degree ${d} octave ${o}: ${got[i]}`));
});

test('a pop starts higher for more lanterns and deeper chains, and a gap shot adds a run', async () => {
  const cases = [
    { n: 3, lvl: 0, degrees: [5, 6, 7] },
    { n: 4, lvl: 1, degrees: [8, 9, 10, 11] },
    { n: 7, lvl: 3, degrees: [14, 15, 16, 17, 18, 19] },
    { n: 30, lvl: 9, degrees: [14, 15, 16, 17, 18, 19] },
    { n: 0, lvl: 0, degrees: [5, 6, 7] }, // fewer than three listed still counts as three
    { n: 3, lvl: 0, gap: true, degrees: [5, 6, 7], extra: [12, 14, 16, 18, 20] },
  ];
  const got = await page.evaluate(async (cases) => {
    const out = [];
    for (const c of cases) {
      const notes = [{ kind: 'combo', n: c.lvl + 1 }].concat(c.gap ? [{ kind: 'gap', n: 1 }] : []);
      const pops = Array.from({ length: c.n }, () => ({ x: 0, y: 0, color: 0 }));
      const { calls } = await H.event('pop', { x: 0, y: 0, pops, pts: 30, lvl: c.lvl, notes }, { seconds: 0.1 });
      out.push({ calls, hz: [...Array(25).keys()].map((d) => SV.Sound.hz(d)) });
    }
    return out;
  }, cases);
  got.forEach(({ calls, hz }, i) => {
    const c = cases[i], t0 = calls[0].t;
    assert.deepEqual(calls[0], { voice: 'hit', f: 700, t: t0, v: 0.5, bus: 'sfx', len: 0.22, q: 0.8 });
    const plucks = calls.filter((k) => k.voice === 'pluck');
    const main = plucks.filter((k) => k.v === 0.42), extra = plucks.filter((k) => k.v === 0.26);
    assert.deepEqual(main.map((k) => hz.indexOf(k.f)), c.degrees, `n ${c.n} lvl ${c.lvl}`);
    main.forEach((k, j) => assert.ok(near(k.t - t0, 0.055 * j, 1e-9) && k.len === 0.75 && k.bright === 6));
    assert.deepEqual(extra.map((k) => hz.indexOf(k.f)), c.extra || []);
    extra.forEach((k, j) => assert.ok(near(k.t - t0, 0.15 + 0.045 * j, 1e-9) && k.len === 0.5));
  });
});

test('every sounding event plays on the effects bus for as long as its sound is written to last', async () => {
  const got = await page.evaluate(async () => {
    const out = [];
    for (const [name, type, data, len] of H.EVENTS) {
      const { calls, stats } = await H.event(type, data, { dry: true });
      out.push({ name, type, len, buses: [...new Set(calls.map((c) => c.bus))], stats });
    }
    return out;
  });
  assert.ok(got.length >= 19);
  for (const { name, type, len, buses, stats } of got) {
    if (type !== 'gustWarn') assert.deepEqual(buses, ['sfx'], name);
    assert.ok(stats.peak > 0.02, `${name} is audible: ${stats.peak}`);
    assert.ok(stats.peak < 1, `${name} does not clip: ${stats.peak}`);
    // The compressor looks 6 ms ahead; the last voice stops at the written length.
    assert.ok(near(stats.last, len + 0.006, 0.012), `${name} ends at ${stats.last}, not ${len}`);
  }
});

test('a nearer thunder is louder', async () => {
  const [near0, far] = await page.evaluate(async () => {
    const out = [];
    for (const far of [0.25, 1.35]) {
      const { calls } = await H.event('thunder', { far }, { seconds: 0.1 });
      out.push(calls[0].v);
    }
    return out;
  });
  assert.ok(near(near0, 1.075, 1e-9) && near(far, 0.525, 1e-9), `${near0} ${far}`);
});

test('events without a sound, a firework power and a missed sinking play nothing', async () => {
  // [type, data, the page's random numbers while the event is handed over]
  const rows = [['go', null], ['gust', { dir: 1 }], ['miss', null], ['power', { power: 'bomb' }],
    ['sink', { chain: {}, color: 2 }, 0.5], ['nonsense', null]];
  const got = await page.evaluate(async (rows) => {
    const real = Math.random;
    const hand = (snd, type, data, r) => {
      if (r !== undefined) Math.random = () => r;
      try { snd.event(type, data); } finally { Math.random = real; }
    };
    const out = [];
    for (const [type, data, r] of rows) {
      const snd = H.unlock(H.make(0.5));
      const calls = H.spy(snd);
      hand(snd, type, data, r);
      out.push({ calls: calls.length, peak: H.stats(await H.render(snd, { every: 0 })).peak });
    }
    // Four sinking lanterns in ten gurgle, from a random pitch down to 120 Hz.
    const snd = H.unlock(H.make(0.5));
    const sink = H.spy(snd);
    hand(snd, 'sink', { chain: {}, color: 0 }, 0.1);
    return { out, sink };
  }, rows);
  got.out.forEach((r, i) => assert.deepEqual(r, { calls: 0, peak: 0 }, rows[i][0]));
  assert.equal(got.sink.length, 1);
  assert.ok(near(got.sink[0].f, 530, 1e-9) && got.sink[0].f1 === 120 && got.sink[0].len === 0.16);
});

// ---------------------------------------------------------------- composer

// Plays `seconds` of music with the given state and returns the voices asked for, each with
// its step number (from the start times of the steps the composer scheduled).
async function music(seconds, { playing = false, danger = 0 } = {}) {
  return page.evaluate(async ({ seconds, playing, danger }) => {
    const snd = H.unlock(H.make(seconds));
    snd.playing = playing;
    snd.danger = danger;
    const calls = H.spy(snd), starts = [];
    const step = snd.step.bind(snd);
    snd.step = (t) => { starts.push(t); step(t); };
    await H.render(snd);
    const hz = (d, o) => SV.Sound.hz(d, o);
    return { calls, starts, hz: [...Array(16).keys()].map((d) => hz(d)), bass: [0, 3, 2].map((d) => hz(d, -1)) };
  }, { seconds, playing, danger });
}
const stepOf = (starts, t) => starts.findIndex((s) => near(s, t, 1e-9));

test('every bar opens on its chord root an octave up over the bass, and the melody stays in range', async () => {
  const { calls, starts, hz, bass } = await music(16.4); // four bars of 16 steps at 0.25 s
  assert.ok(starts.length >= 64);
  const at = (b, p, v) => calls.filter((c) => c.voice === 'pluck' && c.v === v && stepOf(starts, c.t) === b * 16 + p);
  [0, 3, 2, 3].forEach((root, bar) => {
    const first = at(bar, 0, 0.26);
    assert.equal(first.length, 1, `bar ${bar} opens with a melody note`);
    assert.equal(hz.indexOf(first[0].f), root + 5);
    for (const p of [0, 10]) assert.deepEqual(at(bar, p, 0.5).map((c) => [c.f, c.len, c.bright]), [[bass[[0, 3, 2].indexOf(root)], 2.2, 2]]);
    [2, 4, 3, 2].forEach((up, i) => assert.deepEqual(at(bar, 2 + 4 * i, 0.13).map((c) => hz.indexOf(c.f)), [root + up]));
  });
  const melody = calls.filter((c) => c.voice === 'pluck' && c.v === 0.26);
  for (const m of melody) assert.ok(hz.indexOf(m.f) >= 3 && hz.indexOf(m.f) <= 12, `melody degree of ${m.f} Hz`);
  // Grace notes sit one degree above a melody note, half a step later.
  for (const g of calls.filter((c) => c.v === 0.14)) {
    const m = melody.find((k) => near(g.t - k.t, 0.125, 1e-9));
    assert.ok(m && hz.indexOf(g.f) === hz.indexOf(m.f) + 1, `grace note at ${g.t}`);
  }
  assert.ok(calls.every((c) => c.bus === 'music' && c.voice === 'pluck'), 'no percussion outside play');
});

test('the music quickens in play, and only a danger above 0.45 brings the doubled tick and the heartbeat', async () => {
  // [playing, danger, step seconds, kicks, ticks, heartbeats in one bar]
  const cases = [
    [false, 0, 0.25, 0, 0, 0],
    [false, 0.9, 0.25, 0, 0, 0], // a screen over the level
    [true, 0, 0.2, 2, 2, 0],
    [true, 0.45, 0.2, 2, 2, 0],
    [true, 0.46, 0.15, 2, 8, 4],
  ];
  for (const [playing, danger, len, kicks, ticks, beats] of cases) {
    const { calls, starts } = await music(16 * len + 0.2, { playing, danger });
    const name = `playing ${playing} danger ${danger}`;
    assert.ok(near(starts[1] - starts[0], len, 1e-9) && near(starts[16] - starts[0], 16 * len, 1e-9), name);
    const bar = calls.filter((c) => { const s = stepOf(starts, c.t); return s >= 0 && s < 16; });
    const count = (f) => bar.filter((c) => c.voice !== 'pluck' && c.f === f);
    assert.equal(count(130).length, kicks, `${name}: kicks`);
    assert.equal(count(1900).length, ticks, `${name}: ticks`);
    assert.equal(count(98).length, beats, `${name}: heartbeats`);
    count(130).forEach((k) => assert.ok(k.bus === 'music' && k.f1 === 58 && k.len === 0.22 && k.v === 0.4));
    count(1900).forEach((k) => assert.ok(k.bus === 'music' && k.q === 7 && k.len === 0.05 && k.v === 0.16));
    count(98).forEach((k) => assert.ok(k.bus === 'sfx' && k.f1 === 46 && k.len === 0.2 && k.v === 0.75));
  }
});

test('a suspended context drops events and skips the missed steps; wake asks to resume and shrugs off a refusal', async () => {
  const r = await page.evaluate(async () => {
    const snd = H.unlock(H.make(4));
    const calls = H.spy(snd), asked = [], starts = [];
    const step = snd.step.bind(snd);
    snd.step = (t) => { starts.push(t); step(t); };
    snd.ac.resume = () => { asked.push(snd.ac.currentTime); return Promise.reject(new Error('refused')); };
    const ctx = snd.ac;
    await H.render(snd, { at: [
      [1, () => { ctx.live = false; snd.wake(); snd.unlock(); snd.event('won'); }],
      [3, () => { ctx.live = true; snd.wake(); }],
    ] });
    const nextAtReturn = starts.find((t) => t > 1.5);
    await new Promise((r) => setTimeout(r, 20)); // let a rejection surface if unhandled
    const quiet = calls.filter((c) => c.t > 1 + 0.35 + 0.26 && c.t < 3);
    return { asked: asked.length, quiet: quiet.length, sfx: calls.filter((c) => c.bus === 'sfx').length, nextAtReturn, q: H.QUANTUM / H.RATE };
  });
  assert.equal(r.asked, 2, 'wake and a later unlock each ask the suspended context to resume');
  assert.equal(r.quiet, 0, 'nothing scheduled while suspended');
  assert.equal(r.sfx, 0, 'the event of the suspended time is lost');
  // The first step after the return lies 0.05 s after the (quantised) moment of return.
  assert.ok(r.nextAtReturn > 3 - r.q + 0.05 - 1e-9 && r.nextAtReturn <= 3 + 0.05 + 1e-9, String(r.nextAtReturn));
});

test('rain builds its chain only once rain falls, ignores a repeated level and follows the effects volume', async () => {
  const r = await page.evaluate(async () => {
    const early = new SV.Sound();
    early.rain(0.7);
    const snd = H.unlock(H.make(2));
    snd.setVolumes(0, 0.8);
    let sources = 0;
    const make = snd.ac.createBufferSource.bind(snd.ac);
    snd.ac.createBufferSource = () => { sources++; return make(); };
    snd.rain(0);
    const dry = { rg: snd.rg, sources, wet: snd.wet };
    snd.rain(0.5);
    const targets = [];
    const set = snd.rg.gain.setTargetAtTime.bind(snd.rg.gain);
    snd.rg.gain.setTargetAtTime = (...a) => { targets.push(a); return set(...a); };
    snd.rain(0.5);
    snd.rain(0.2);
    snd.rain(0.2);
    const built = { sources, targets, wet: snd.wet };
    const heard = H.stats(await H.render(snd, { every: 0 }));
    const muted = H.unlock(H.make(1));
    muted.setVolumes(0.6, 0);
    muted.rain(1);
    return { earlyRg: early.rg, dry, built, heard, mutedPeak: H.stats(await H.render(muted, { every: 0 })).peak };
  });
  assert.equal(r.earlyRg, null);
  assert.deepEqual(r.dry, { rg: null, sources: 0, wet: null });
  assert.equal(r.built.sources, 1);
  assert.deepEqual(r.built.targets.map((a) => [Math.round(a[0] * 1e6) / 1e6, a[2]]), [[0.06, 0.25]]);
  assert.equal(r.built.wet, 0.2);
  assert.ok(r.heard.rms > 1e-3 && r.heard.first < 0.05, JSON.stringify(r.heard));
  assert.equal(r.mutedPeak, 0);
});

test('with a volume at zero its sound is silent, reverb included; the mute key and back restore it', async () => {
  const r = await page.evaluate(async () => {
    const busy = (snd) => [[0, () => { snd.rain(1); }],
      ...[0.2, 0.9, 1.6].map((t) => [t, () => ['pop', 'won', 'lotus', 'thunder', 'blast'].forEach((e) => snd.event(e, { pops: [{}, {}, {}, {}, {}, {}, {}], lvl: 3, far: 0.3 }))])];
    const out = {};
    for (const [name, m, s] of [['both', 0, 0], ['music', 0, 0.8], ['effects', 0.6, 0]]) {
      const snd = H.unlock(H.make(3.5));
      snd.playing = true;
      snd.danger = name === 'music' ? 0 : 0.9; // the heartbeat is an effect
      snd.setVolumes(m, s);
      out[name] = H.stats(await H.render(snd, { at: name === 'music' ? [] : busy(snd) }));
    }
    const snd = H.unlock(H.make(3));
    snd.playing = true;
    await H.render(snd, { at: [[0, () => snd.setVolumes(0, 0)], [1, () => snd.setVolumes(0.6, 0.8)]] })
      .then((buf) => {
        const d = buf.getChannelData(0), r = buf.sampleRate;
        out.muted = Math.max(...d.subarray(0, r).map(Math.abs));
        out.back = Math.max(...d.subarray(r).map(Math.abs));
      });
    return out;
  });
  assert.equal(r.both.peak, 0, 'both volumes at 0');
  assert.equal(r.music.peak, 0, 'music at 0, composer only');
  assert.ok(r.effects.peak > 0.05, 'music alone still plays');
  assert.equal(r.muted, 0);
  assert.ok(r.back > 0.05);
});

test('notes far ahead are made shortly before they sound, and still made if the context stops meanwhile', async () => {
  const r = await page.evaluate(async () => {
    const snd = H.unlock(H.make(3));
    const ctx = snd.ac, made = [];
    const osc = ctx.createOscillator.bind(ctx);
    ctx.createOscillator = () => { made.push(ctx.currentTime); return osc(); };
    const calls = H.spy(snd);
    snd.event('won');
    const atOnce = made.length;
    // A stopped context's clock stops too, so what was asked for sounds once it runs again.
    await H.render(snd, { every: 0, at: [[0.5, () => { ctx.live = false; }], [0.8, () => { ctx.live = true; }]] });
    return { atOnce, made, starts: calls.map((c) => c.t) };
  });
  assert.equal(r.atOnce, 2, 'only the first note, 0.1 s ahead, is made at once');
  assert.deepEqual(r.starts.map((t) => Math.round(t * 100) / 100), [0.1, 0.23, 0.36, 0.49, 0.62, 0.75, 0.88, 1.01]);
  // Two oscillators for each of the eight notes, each made 0.1 s (to a render quantum)
  // before its note.
  assert.equal(r.made.length, 16);
  r.made.forEach((t, i) => assert.ok(near(r.starts[i >> 1] - t, 0.1, 0.003), `note ${i >> 1} made at ${t}`));
});

test('the composer makes every note of its window at once, so a stalled page cannot make one late; events still wait', async () => {
  const r = await page.evaluate(() => {
    const snd = H.unlock(H.make(2));
    snd.playing = true;
    snd.danger = 0.9;
    const calls = H.spy(snd);
    let waiting = 0;
    snd.after = () => { waiting++; };
    snd.compose();
    const music = { ahead: calls.filter((c) => c.t > 0.1 + 1e-9).length, waiting };
    snd.event('won');
    return { music, won: waiting - music.waiting };
  });
  assert.ok(r.music.ahead > 0, 'the window holds notes more than 0.1 s ahead');
  assert.equal(r.music.waiting, 0);
  assert.equal(r.won, 7, 'all but the first note of the fanfare are made later');
});

test('noise hits draw their random offsets in the order the sounds ask for numbers, also when made later', async () => {
  const got = await page.evaluate(async () => {
    const out = {};
    for (const type of ['thunder', 'blast']) {
      const snd = H.unlock(H.make(2.5));
      const ctx = snd.ac, offsets = new Map();
      const source = ctx.createBufferSource.bind(ctx);
      ctx.createBufferSource = () => {
        const s = source(), start = s.start.bind(s);
        s.start = (when, offset) => { offsets.set(when, offset); start(when, offset); };
        return s;
      };
      const calls = H.spy(snd);
      const draws = Array.from({ length: 40 }, (_, i) => ((i + 1) * 0.6180339887) % 1), real = Math.random;
      let k = 0;
      Math.random = () => draws[k++];
      try { snd.event(type, { far: 0.5 }); } finally { Math.random = real; }
      await H.render(snd, { every: 0 });
      out[type] = { draws: draws.slice(0, k), hits: calls.filter((c) => c.voice === 'hit').map((c) => [c.t, c.f, offsets.get(c.t)]) };
    }
    return out;
  });
  // [type, hits after the first, first start, start spread, pitch base, pitch spread]
  for (const [type, n, t0, dt, f0, df] of [['thunder', 5, 0.1, 0.2, 70, 120], ['blast', 9, 0.12, 0.5, 3000, 3000]]) {
    const { draws: d, hits } = got[type];
    assert.equal(d.length, 1 + 3 * n, `${type}: draws`);
    assert.ok(near(hits[0][2], 0.5 * d[0], 1e-12), `${type}: first hit's offset`);
    hits.slice(1).forEach(([t, f, offset], i) => {
      const at = t0 + (type === 'thunder' ? 0.24 * i : 0) + dt * d[1 + 3 * i];
      assert.ok(near(t, at, 1e-12) && near(f, f0 + df * d[2 + 3 * i], 1e-9), `${type} ${i}: ${t} s, ${f} Hz`);
      assert.ok(near(offset, 0.5 * d[3 + 3 * i], 1e-12), `${type} ${i}: offset ${offset}`);
    });
  }
});

test('a high pluck keeps its cutoff slide, held at the top of the band until the slide comes down through it', async () => {
  // [degree, brightness, length]: the first four start above half the sample rate.
  const cases = [[20, 6, 0.5], [18, 6, 0.5], [16, 6, 0.75], [17, 5, 1.3], [5, 5, 1.3]];
  const got = await page.evaluate(async (cases) => {
    const v = 0.3, t = 0.05, out = [];
    // The pluck as written, with the cutoff slide from its unclamped start.
    const written = (ctx, f, bright, len) => {
      const lp = ctx.createBiquadFilter(), env = ctx.createGain();
      lp.type = 'lowpass';
      lp.frequency.setValueAtTime(f * bright * 2, t);
      lp.frequency.exponentialRampToValueAtTime(f * 1.4, t + 0.6 * len);
      for (const [ratio, type, gain] of [[1, 'triangle', 1], [1.003, 'sawtooth', 0.28]]) {
        const osc = ctx.createOscillator(), g = ctx.createGain();
        osc.type = type;
        osc.frequency.setValueAtTime(f * ratio * 1.012, t);
        osc.frequency.exponentialRampToValueAtTime(f * ratio, t + 0.06);
        g.gain.value = gain;
        osc.connect(g).connect(lp);
        osc.start(t);
        osc.stop(t + len);
      }
      env.gain.setValueAtTime(0, t);
      env.gain.linearRampToValueAtTime(v, t + 0.005);
      env.gain.exponentialRampToValueAtTime(0.0004, t + len);
      lp.connect(env).connect(ctx.destination);
    };
    for (const [deg, bright, len] of cases) {
      const f = SV.Sound.hz(deg), snd = H.unlock(H.make(1.5)), ctx = snd.ac;
      snd.setVolumes(0, 0); // only the pluck's own envelope reaches the output
      const bus = ctx.createGain();
      bus.connect(ctx.destination);
      snd.pluck(f, t, v, bus, len, bright);
      const mine = (await ctx.startRendering()).getChannelData(0);
      const ref = new OfflineAudioContext(1, mine.length, ctx.sampleRate);
      written(ref, f, bright, len);
      const want = (await ref.startRendering()).getChannelData(0);
      let diff = 0, peak = 0;
      for (let i = 0; i < want.length; i++) { diff = Math.max(diff, Math.abs(mine[i] - want[i])); peak = Math.max(peak, Math.abs(want[i])); }
      out.push({ diff, peak });
    }
    return out;
  }, cases);
  got.forEach(({ diff, peak }, i) => {
    assert.ok(peak > 0.1, `degree ${cases[i][0]} sounds`);
    assert.ok(diff < 1e-4, `degree ${cases[i][0]} brightness ${cases[i][1]}: differs by ${diff}`);
  });
});

test('a pile-up of loud sounds rounds off below full scale, and below 0.9 the output is untouched', async () => {
  const r = await page.evaluate(async () => {
    const pile = (snd) => [[0, () => snd.rain(1)], [0.3, () => {
      for (let i = 0; i < 3; i++) snd.event('pop', { pops: [{}, {}, {}, {}, {}, {}, {}], lvl: 3, notes: [{ kind: 'gap' }] });
      snd.event('blast');
      snd.event('thunder', { far: 0.25 });
    }]];
    // The same render heard twice: left without the safety stage, right with it.
    const tap = H.unlock(H.make(2));
    const ctx = tap.ac, plain = ctx.createChannelSplitter(2), added = ctx.createChannelSplitter(2);
    const sum = new GainNode(ctx, { channelCount: 1, channelCountMode: 'explicit' }), both = ctx.createChannelMerger(2);
    tap.out.disconnect(ctx.destination);
    tap.guard.disconnect();
    tap.out.connect(plain);
    tap.guard.connect(added);
    plain.connect(both, 0, 0);
    plain.connect(sum, 0);
    added.connect(sum, 0);
    sum.connect(both, 0, 1);
    both.connect(ctx.destination);
    tap.playing = true;
    tap.danger = 0.9;
    const buf = await H.render(tap, { at: pile(tap) });
    const [raw, safe] = [buf.getChannelData(0), buf.getChannelData(1)];
    let changed = 0, above = 0, rawPeak = 0, safePeak = 0;
    for (let i = 0; i < raw.length; i++) {
      rawPeak = Math.max(rawPeak, Math.abs(raw[i]));
      safePeak = Math.max(safePeak, Math.abs(safe[i]));
      if (Math.abs(raw[i]) <= 0.9) { if (safe[i] !== raw[i]) changed++; } else above++;
    }
    // And the engine as it is wired.
    const snd = H.unlock(H.make(2));
    snd.playing = true;
    snd.danger = 0.9;
    const heard = H.stats(await H.render(snd, { at: pile(snd) }));
    return { changed, above, rawPeak, safePeak, heard: heard.peak };
  });
  assert.ok(r.rawPeak > 1 && r.above > 0, `the pile-up overshoots without it: ${r.rawPeak}`);
  assert.equal(r.changed, 0, 'samples below 0.9 changed');
  assert.ok(r.safePeak < 1 && r.heard < 1, `peaks ${r.safePeak} ${r.heard}`);
});
