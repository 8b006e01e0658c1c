// Renders the game's sound to WAV files under build/sound/ so it can be listened to and
// checked without speakers: 8 s of menu music, 8 s of play music in the hot mode, two
// pile-ups of loud sounds, and each event sound of the review harness's table (with its
// reverb tail). Every file is checked with `sox FILE -n stat`: not silent and no clipping
// at the output; each event's dry sound must end at the length it is written to last.
// Usage: node tools/render-sound.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { openPage, ROOT } from '../test/lib/browser.mjs';

const OUT = path.join(ROOT, 'build/sound');
const TAIL = 2; // seconds after the last voice: the reverb rings for 1.8 s

// [file name, engine state, seconds, volumes, events stacked at 1 s]
const BUSY = ['blast', 'pop', 'thunder', 'won', 'gustWarn', 'lotus'];
const MUSIC = [
  ['music-menu', { playing: false, danger: 0 }, 8, [0.6, 0.8], []],
  ['music-play-hot', { playing: true, danger: 0.8 }, 8, [0.6, 0.8], []],
  // A pile-up the game can make: hot music, full rain, and a firework, a chain pop, near
  // thunder, a win and a gust at once. The compressor alone lets it overshoot; the safety
  // stage after it rounds it off just under full scale, so these rows may come close to 1
  // but no sample may reach it.
  ['mix-pileup', { playing: true, danger: 1 }, 4, [0.6, 0.8], BUSY],
  ['mix-pileup-full-volume', { playing: true, danger: 1 }, 4, [1, 1], BUSY],
];

function sox(file) {
  // stat reports on stderr. It reads float samples beyond ±1 as full scale, so a clipped
  // file shows a maximum or minimum amplitude of 1.
  const run = spawnSync('sox', [file, '-n', 'stat'], { encoding: 'utf8' });
  const text = run.stdout + run.stderr;
  const num = (label) => Number((text.match(new RegExp(`${label}:\\s*(-?[\\d.e+-]+)`)) || [])[1]);
  return { length: num('Length \\(seconds\\)'), max: num('Maximum amplitude'), min: num('Minimum amplitude'),
    rms: num('RMS\\s+amplitude') };
}

const { page, close } = await openPage('test/harness/audio.html');
mkdirSync(OUT, { recursive: true });
const rows = [];
try {
  for (const [name, state, seconds, volumes, events] of MUSIC) {
    const r = await page.evaluate(async ({ state, seconds, volumes, events }) => {
      const snd = H.unlock(H.make(seconds));
      Object.assign(snd, state);
      snd.setVolumes(...volumes);
      const data = { pops: [{}, {}, {}, {}, {}, {}, {}], lvl: 3, notes: [{ kind: 'gap' }], far: 0.25, dir: 1 };
      const at = events.length ? [[0, () => snd.rain(1)], [1, () => events.forEach((e) => snd.event(e, data))]] : [];
      const buf = await H.render(snd, { at });
      return { wav: H.wav(buf), peak: H.stats(buf).peak };
    }, { state, seconds, volumes, events });
    rows.push({ name, want: seconds, wav: r.wav, peak: r.peak, ends: null, pileup: events.length > 0 });
  }
  const events = await page.evaluate(async (tail) => {
    const out = [];
    for (const [name, type, data, len] of H.EVENTS) {
      const wet = await H.event(type, data, { seconds: len + tail });
      const dry = await H.event(type, data, { seconds: len + tail, dry: true });
      out.push({ name, want: len, wav: H.wav(wet.buf), peak: wet.stats.peak, ends: dry.stats.last });
    }
    return out;
  }, TAIL);
  rows.push(...events);
} finally {
  await close();
}

let bad = 0;
console.log('file                     length   max amp   rms amp   ends at  want   verdict');
for (const row of rows) {
  const file = path.join(OUT, `${row.name}.wav`);
  writeFileSync(file, Buffer.from(row.wav, 'base64'));
  const s = sox(file);
  const problems = [];
  // A 50 ms knock in a two-second file has a tiny RMS; its peak tells it is there.
  if (!(Math.max(s.max, -s.min) > 0.01 && s.rms > 1e-4)) problems.push('silent');
  // A pile-up may come within sox's rounding of full scale; no sample of any row may reach it.
  if (row.peak >= 1 || (!row.pileup && (s.max >= 0.9999 || s.min <= -0.9999))) problems.push('clipped');
  // The compressor looks 6 ms ahead; the dry sound must stop where the table says.
  if (row.ends !== null && Math.abs(row.ends - 0.006 - row.want) > 0.012) problems.push('wrong length');
  if (row.ends === null && Math.abs(s.length - row.want) > 0.01) problems.push('wrong length');
  if (problems.length) bad++;
  const f = (v, w = 8, d = 4) => (v === null || v === undefined ? '-' : v.toFixed(d)).padStart(w);
  console.log(`${row.name.padEnd(22)} ${f(s.length, 8, 2)} ${f(Math.max(s.max, -s.min), 9)} ${f(s.rms, 9)} ${f(row.ends, 9, 3)} ${f(row.want, 6, 2)}   ${problems.join(', ') || 'ok'}`);
}
console.log(`${rows.length} files in ${path.relative(ROOT, OUT)}/, ${bad} with problems`);
process.exit(bad ? 1 : 0);
