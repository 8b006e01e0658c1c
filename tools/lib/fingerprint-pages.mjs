// The picture and sound parts of tools/fingerprint: what the page tests draw and render, made
// again in headless Chromium through the harness pages (test/harness/art.html, view.html,
// audio.html and their window functions) and hashed as pixels and samples. The page's own
// randomness (Math.random: rain, sparks, the composer) is replaced by a seeded stream, started
// afresh for every picture and sound, so a run is the same every time. Owns the tables of
// pictures and sounds; never lists or loads a game script itself.
import { createHash } from 'node:crypto';
import { openPage } from '../../test/lib/browser.mjs';
import { openViewPage } from '../../test/lib/view-page.mjs';
import { SHOTS } from './view-shots.mjs';

// Put into each page: a seeded Math.random and the sha256 of a canvas's pixels.
function helpers() {
  window.fpSeed = (text) => {
    let a = 2166136261;
    for (let i = 0; i < text.length; i++) a = Math.imul(a ^ text.charCodeAt(i), 16777619) >>> 0;
    Math.random = () => {
      a = (a + 0x6D2B79F5) >>> 0;
      let t = Math.imul(a ^ (a >>> 15), 1 | a);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  };
  window.fpPixels = async (canvas) => {
    if (!canvas || !canvas.width || !canvas.height) return 'empty';
    const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const size = new TextEncoder().encode(`${canvas.width}x${canvas.height}:`);
    const all = new Uint8Array(size.length + px.length);
    all.set(size);
    all.set(px, size.length);
    const d = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
    return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
  };
}

// Chromium sums the inputs of an audio node in an order of its own, which changes from one
// render to the next, so a sum of three or more voices differs in its last bits (7e-9 seen)
// between renders of the same notes. Here every node with more than one input is fed through
// a chain of unit gains, each summing exactly two: a sum of two is the same in any order,
// and the voices, their parameters and the engine's nodes stay as the engine made them.
function orderedSums() {
  const real = AudioNode.prototype.connect, cut = AudioNode.prototype.disconnect, fan = new WeakMap();
  AudioNode.prototype.connect = function (dest, ...rest) {
    if (!(dest instanceof AudioNode) || rest.some((i) => i)) return real.call(this, dest, ...rest);
    const f = fan.get(dest);
    if (!f) {
      fan.set(dest, { tail: this });
      return real.call(this, dest);
    }
    const j = this.context.createGain();
    cut.call(f.tail, dest);
    real.call(f.tail, j);
    real.call(this, j);
    real.call(j, dest);
    f.tail = j;
    return dest;
  };
}

// ---------------------------------------------------------------- sprites and scenes

// The art review's pictures (every one the page lists), then every catalogue level's scene
// baked day and night (its ground, its bridges layer and its night light map), and the
// lanterns of both palettes at every roll frame.
async function artHashes(warn) {
  const s = await openPage('test/harness/art.html');
  try {
    await s.page.evaluate(helpers);
    if (!(await s.page.evaluate(() => window.reviewReady))) throw new Error(`the art review page did not finish: ${s.errors.join('; ')}`);
    const out = await s.page.evaluate(async () => {
      const got = {};
      for (const r of window.review) got[`picture/art/${r.name}`] = await fpPixels(r.canvas);
      for (let i = 0; i < SV.LEVELS; i++) {
        for (const night of [false, true]) {
          const name = `picture/bake/level-${String(i).padStart(2, '0')}-${night ? 'night' : 'day'}`;
          fpSeed(name);
          const sc = SV.bakeScene(SV.artLevel(i, night), 1, 0, 0);
          got[`${name}/base`] = await fpPixels(sc.base);
          got[`${name}/bridges`] = await fpPixels(sc.bridges);
          if (sc.night) got[`${name}/light`] = await fpPixels(sc.night.light);
        }
      }
      for (const palette of Object.keys(SV.PALETTES)) {
        SV.setPalette(palette);
        fpSeed(palette);
        const c = SV.makeCanvas(40 * 44, 6 * 44), g = c.getContext('2d');
        g.fillStyle = '#0e1a2c';
        g.fillRect(0, 0, c.width, c.height);
        for (let k = 0; k < 6; k++) for (let f = 0; f < 40; f++) SV.drawBall(g, 22 + 44 * f, 22 + 44 * k, k, f * Math.PI / 20, 0.3, 1.4, 0);
        got[`picture/lanterns/${palette}`] = await fpPixels(c);
      }
      SV.setPalette('classic');
      return got;
    });
    if (s.errors.length) warn(`art page: ${s.errors.join('; ')}`);
    return out;
  } finally {
    await s.close();
  }
}

// ---------------------------------------------------------------- frames of real games

// Frames the renderer draws of games the rules and the automatic player make (the view
// harness's `drive`), on the paused clock of the view tests. Each runs in the page and
// returns whether it found its moment. Every sky by day and by night, wide and compact;
// then the moments the view, heads-up, weather, effects and light tests look at.
const SKY_LEVEL = [6, 19, 13, 4];
const FRAMES = [];
for (const sky of [0, 1, 2, 3]) {
  for (const glow of [false, true]) {
    for (const small of [false, true]) {
      FRAMES.push([`sky-${sky}-${glow ? 'night' : 'day'}-${small ? 'compact' : 'wide'}`, { level: SKY_LEVEL[sky] + (glow ? 10 : 0), sky, glow, small },
        (o) => {
          drive.size(SV.W, 1); drive.view.small = o.small;
          drive.start({ level: o.level, glow: o.glow, seed: 11 + o.sky, sky: o.sky });
          const ok = drive.fast((g) => g.state === 'play' && g.time > 12, 60);
          drive.frames(1, 60);
          return ok;
        }]);
    }
  }
}
FRAMES.push(
  ['margins-2560x1080-night', {}, () => {
    drive.size(1920, 1, 640 / 3, 0); drive.start({ level: 16, glow: true, seed: 14, lives: 5 });
    const ok = drive.fast((g) => g.state === 'play' && g.time > 12, 60);
    drive.frames(1, 60);
    return ok;
  }],
  ['margins-high-density-day', {}, () => {
    drive.size(960, 2, 40, 20); drive.start({ level: 8, glow: false, seed: 3 });
    const ok = drive.fast((g) => g.state === 'play' && g.time > 12, 60);
    drive.frames(0.5, 60);
    return ok;
  }],
  ['pop-texts', {}, SHOTS['pop']],
  ['storm-bolt', {}, SHOTS['storm']],
  ['storm-bolt-night-calm', {}, () => {
    drive.size(SV.W, 1); drive.view.calm = true; drive.start({ level: 13, glow: true, seed: 9, sky: 2 });
    const ok = drive.fast((g, v) => v.weather.bolt && v.weather.bolt.t > 0.12, 120);
    drive.frames(1 / 60, 60);
    drive.view.calm = false;
    return ok;
  }],
  ['gust', {}, SHOTS['gust']],
  ['danger', {}, SHOTS['danger']],
  ['firefly-guide', {}, () => {
    drive.size(SV.W, 1);
    const ok = drive.seek({ level: 12, glow: false }, 3, 13, (g) => g.fx.aim > 9, 300);
    drive.frames(0.5, 60);
    return ok;
  }],
  ['calm-water-night', {}, SHOTS['calm-water']],
  ['long-aim-guide', {}, () => {
    drive.size(SV.W, 1); drive.view.aimLong = true; drive.start({ level: 10, glow: false, seed: 6 });
    const ok = drive.fast((g) => g.state === 'play' && g.time > 8, 60);
    drive.hud.mouse = { x: 700, y: 260 };
    drive.frames(0.25, 60);
    drive.view.aimLong = false;
    return ok;
  }],
  ['won-fireworks', {}, () => {
    drive.size(SV.W, 1); drive.start({ level: 0, glow: false, seed: 4242, skill: 1 });
    const ok = drive.fast((g) => g.state === 'won', 600);
    drive.frames(1.5, 60);
    return ok;
  }],
  ['lost', {}, SHOTS['lost']],
  ['clear-palette-night', {}, () => {
    drive.size(SV.W, 1); SV.setPalette('clear'); drive.start({ level: 25, glow: true, seed: 5 });
    const ok = drive.fast((g) => g.state === 'play' && g.time > 10, 60);
    drive.frames(0.5, 60);
    SV.setPalette('classic');
    return ok;
  }],
);
// The view tests' own course and stand-in game (test/lib/view-page.mjs): lanterns before the
// start, under its bridge and the head bridge, with badges; at night in margins, as the light
// test draws it; and on a half-width board.
FRAMES.push(
  ['course-day-bridges-badges', {}, () => {
    const v = drive.view, p = fixLevel.paths[0], mid = 0.45 * p.len;
    fixLevel.glow = false;
    v.resize(SV.W, 1, 0, 0);
    v.setLevel(fixLevel);
    const balls = [ball(-41), ball(-39, { power: 'aim', ttl: 9 }), ball(33.9), ball(34.1), ball(mid, { power: 'slow', ttl: 9 }), ball(mid + 0.06 * p.len, { power: 'bomb', ttl: 9 })];
    for (let s = 120; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s }));
    v.draw(standIn(balls), 0, { lives: 3, banked: 0, waveFrom: 0, mouse: { x: 900, y: 420 } });
    return true;
  }],
  ['course-night-margins-light', {}, () => {
    const v = drive.view, p = fixLevel.paths[0], balls = [];
    fixLevel.glow = true;
    v.resize(SV.W, 1, 40, 20);
    v.setLevel(fixLevel);
    fixLevel.glow = false;
    v.effects.shake = 0;
    v.flies = [];
    for (let s = 60; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s }));
    v.draw(standIn(balls), 0, null);
    return true;
  }],
  ['course-half-width', {}, () => {
    const v = drive.view, p = fixLevel.paths[0], balls = [];
    v.resize(640, 1, 0, 0);
    v.setLevel(fixLevel);
    for (let s = 60; s < p.len - 40; s += 55) balls.push(ball(s, { color: Math.round(s / 55) % 6, id: s }));
    for (let i = 0; i < 30; i++) v.draw(standIn(balls), 1 / 60, { lives: 2, banked: 0, waveFrom: 0, mouse: null });
    return true;
  }],
);
// The endless heads-up row in both languages, wide and compact.
for (const lang of ['vi', 'en']) {
  for (const small of [false, true]) {
    FRAMES.push([`endless-hud-${lang}-${small ? 'compact' : 'wide'}`, { lang, small }, (o) => {
      SV.setLang(o.lang);
      drive.size(SV.W, 1); drive.view.small = o.small;
      drive.start({ level: 35, glow: false, seed: 13, endless: true, lives: 6 });
      const ok = drive.fast((g) => g.wave >= 2 && g.score - drive.hud.waveFrom > 300, 900);
      drive.frames(1, 60);
      SV.setLang('vi');
      return ok;
    }]);
  }
}

// Each frame is drawn on a page of its own: on one page, a night frame drawn from the same
// game and the same random numbers comes out a little different (up to 22/255 over some
// 25,000 pixels) after other frames were drawn there, so a frame would depend on the rows
// before it. PAGES pages at a time.
const PAGES = 3;
async function frameHashes(warn) {
  const out = {}, rows = FRAMES.slice();
  async function worker() {
    for (let row; (row = rows.shift());) {
      const [name, opt, fn] = row;
      const s = await openViewPage();
      try {
        await s.page.evaluate(helpers);
        const r = await s.page.evaluate(async ({ name, opt, src }) => {
          fpSeed(name);
          const found = (0, eval)(`(${src})`)(opt);
          return { found, hash: await fpPixels(drive.view.cv) };
        }, { name, opt, src: String(fn) });
        out[`picture/frame/${name}`] = r.hash;
        if (!r.found) warn(`frame ${name}: its moment never came (the frame is hashed as it stands)`);
        if (s.errors.length) warn(`view page, frame ${name}: ${s.errors.join('; ')}`);
      } finally {
        await s.close();
      }
    }
  }
  await Promise.all(Array.from({ length: PAGES }, worker));
  return out;
}

// ---------------------------------------------------------------- sounds

// Stretches of music: [name, the engine's state, seconds, music and effects volumes].
const MUSIC = [
  ['music-menu', { playing: false, danger: 0 }, 6, [0.6, 0.8]],
  ['music-play', { playing: true, danger: 0 }, 6, [0.6, 0.8]],
  ['music-play-hot', { playing: true, danger: 0.8 }, 6, [0.6, 0.8]],
];
const TAIL = 2; // seconds after an event's own length: the reverb rings for 1.8 s

// Every event sound of the harness's table, with and without its reverb, then the music,
// each rendered offline and hashed as the WAV the harness writes.
async function soundHashes(warn) {
  const s = await openPage('test/harness/audio.html');
  try {
    await s.page.evaluate(helpers);
    await s.page.evaluate(orderedSums);
    const wavs = await s.page.evaluate(async ({ MUSIC, TAIL }) => {
      const got = {};
      for (const [name, type, data, len] of H.EVENTS) {
        for (const dry of [false, true]) {
          const key = `sound/event/${name}${dry ? '/dry' : ''}`;
          fpSeed(key);
          got[key] = H.wav((await H.event(type, data, { seconds: len + TAIL, dry })).buf);
        }
      }
      for (const [name, state, seconds, volumes] of MUSIC) {
        const key = `sound/${name}`;
        fpSeed(key);
        const snd = H.unlock(H.make(seconds));
        Object.assign(snd, state);
        snd.setVolumes(...volumes);
        got[key] = H.wav(await H.render(snd));
      }
      return got;
    }, { MUSIC, TAIL });
    if (s.errors.length) warn(`audio page: ${s.errors.join('; ')}`);
    const out = {};
    for (const [key, b64] of Object.entries(wavs)) out[key] = createHash('sha256').update(Buffer.from(b64, 'base64')).digest('hex');
    return out;
  } finally {
    await s.close();
  }
}

// { 'picture/...': hex, 'sound/...': hex }; `warn` hears what went wrong without stopping.
export async function pageHashes(warn) {
  const parts = await Promise.all([artHashes(warn), frameHashes(warn), soundHashes(warn)]);
  return Object.assign({}, ...parts);
}
