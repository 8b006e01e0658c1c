// Main-thread cost of the sound engine in headless Chromium, on a live audio context: one
// composer run, the costliest event sounds, and the one-time work of the first gesture.
// An event's voices that start later than 0.1 s ahead are made by timers shortly before
// they sound (the composer, in a timer task of its own, makes all of its notes at once);
// "now" is what the call itself costs, "later" the sum of those timer tasks (about one
// voice each). Goal: "now" well under 0.5 ms. Prints, never asserts.
import { openPage } from '../../test/lib/browser.mjs';

const { page, close } = await openPage('test/harness/audio.html');
try {
  const r = await page.evaluate(async () => {
    const t0 = performance.now();
    const snd = new SV.Sound();
    let made = 0;
    const context = snd.context.bind(snd);
    snd.context = () => { const ac = context(); made = performance.now(); return ac; };
    snd.unlock();
    const build = performance.now() - made, create = made - t0;
    clearInterval(snd.timer); // the bench calls the composer itself
    await snd.ac.resume();
    const t1 = performance.now();
    snd.rain(0.5);
    const rain = performance.now() - t1;

    // Deferred voices are kept and timed apart from the call that asked for them.
    let later = [];
    snd.after = (fn) => later.push(fn);
    // The clock's resolution is coarse: time batches and take the median batch.
    const time = (fn, batch = 20, rounds = 15) => {
      const now = [], deferred = [], voices = [];
      for (let k = 0; k < rounds; k++) {
        later = [];
        let s = performance.now();
        for (let i = 0; i < batch; i++) fn();
        now.push((performance.now() - s) / batch);
        voices.push(later.length / batch);
        s = performance.now();
        later.forEach((f) => f());
        deferred.push((performance.now() - s) / batch);
      }
      const mid = (a) => a.sort((x, y) => x - y)[rounds >> 1];
      return { now: mid(now), later: mid(deferred), voices: mid(voices) };
    };
    // One timer run in steady play: the previous run, 120 ms ago, scheduled to 0.35 s ahead.
    const run = (playing, danger, filled) => () => {
      snd.playing = playing;
      snd.danger = danger;
      snd.next = snd.ac.currentTime + filled;
      snd.compose();
    };
    const data = { pops: [{}, {}, {}, {}, {}, {}, {}], lvl: 3, notes: [{ kind: 'gap' }], far: 0.25 };
    const out = {
      state: snd.ac.state, create, build, rain,
      rows: {
        'compose, menu': time(run(false, 0, 0.23)),
        'compose, hot play': time(run(true, 0.9, 0.23)),
        'compose, hot play, whole 0.35 s window (after a wake)': time(run(true, 0.9, 0)),
        'event blast': time(() => snd.event('blast', data)),
        'event thunder': time(() => snd.event('thunder', data)),
        'event pop (7 lanterns, chain level 3, gap)': time(() => snd.event('pop', data)),
        'event won': time(() => snd.event('won', data)),
      },
    };
    snd.setVolumes(0, 0);
    await snd.ac.close();
    return out;
  });
  const us = (ms) => `${(ms * 1000).toFixed(0).padStart(5)} µs`;
  console.log(`audio context: ${r.state}`);
  console.log(`first unlock: ${r.create.toFixed(1)} ms to create the context, ${r.build.toFixed(1)} ms to build the graph (once)`);
  console.log(`first rain (5 s rain buffer): ${r.rain.toFixed(1)} ms (once)`);
  for (const [name, t] of Object.entries(r.rows)) {
    console.log(`${name.padEnd(56)} now ${us(t.now)}   later ${us(t.later)} in ${t.voices.toFixed(1)} timer tasks`);
  }
  console.log('goal: "now" under 500 µs for compose in steady play, blast and thunder');
} finally {
  await close();
}
