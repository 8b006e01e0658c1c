// The weather visuals in headless Chromium, advanced by the frame time passed in. A small
// stand-in view gives the margins and the whole-view fill that the weather reads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';

let session, page;
const setup = () => {
  window.fakeView = (mx, my, calm) => ({ mx, my, calm: !!calm, phu() {} });
  // Runs a weather for `sec` seconds in steps of dt and records every bolt and thunder.
  window.run = (w, sec, dt, onStep) => {
    const bolts = [], booms = [];
    let bolt = null, maxFlash = 0;
    w.boom = (d) => booms.push({ far: d.far, age: w.bolt && w.bolt.t });
    for (let t = 0; t < sec; t += dt) {
      w.update(dt, 0);
      if (w.bolt && w.bolt !== bolt) bolts.push({ at: t, wet: w.wet, far: w.bolt.far });
      bolt = w.bolt;
      maxFlash = Math.max(maxFlash, w.flash);
      if (onStep) onStep(t);
    }
    return { bolts, booms, maxFlash };
  };
};
before(async () => {
  session = await openPage('test/harness/view.html');
  page = session.page;
  await page.evaluate(setup);
});
after(async () => {
  const errors = session.errors;
  await session.close();
  assert.deepEqual(errors, [], 'the page logged errors');
});

test('counts follow the visible area when a sky is set; rain has no leaves and wind only leaves', async () => {
  const got = await page.evaluate(() => {
    const count = (kind, mx, my) => {
      const w = new SV.Weather(fakeView(mx, my));
      w.set(kind);
      return [w.drops.length, w.rings.length, w.fog.length, w.leaves.length];
    };
    return { storm: count(2, 0, 0), wideStorm: count(2, 480, 260), rain: count(1, 0, 0), wind: count(3, 0, 0), wideWind: count(3, 480, 260) };
  });
  assert.deepEqual(got, {
    storm: [190, 46, 7, 34],
    wideStorm: [573, 139, 7, 102],
    rain: [120, 30, 5, 0],
    wind: [0, 0, 0, 34],
    wideWind: [0, 0, 0, 102],
  });
});

test('a storm strikes only once wet is above 0.8, one bolt at a time, at least 8.2 s apart, each heard once after its flash', async () => {
  const r = await page.evaluate(() => {
    const w = new SV.Weather(fakeView(0, 0));
    w.set(2);
    const out = run(w, 120, 1 / 60);
    return { ...out, bolt: w.bolt && w.bolt.t };
  });
  assert.ok(r.bolts.length >= 8, `only ${r.bolts.length} strikes in two minutes`);
  assert.ok(r.bolts[0].at > 2.4 + 4 - 0.05 && r.bolts[0].at < 2.4 + 8 + 0.05, `first strike at ${r.bolts[0].at}`);
  for (const b of r.bolts) assert.ok(b.wet > 0.8);
  for (let i = 1; i < r.bolts.length; i++) assert.ok(r.bolts[i].at - r.bolts[i - 1].at >= 8.2 - 1e-9);
  // The last bolt may not have been heard yet.
  const heard = r.bolt === null || r.bolt > r.bolts.at(-1).far ? r.bolts.length : r.bolts.length - 1;
  assert.equal(r.booms.length, heard);
  r.booms.forEach((b, i) => {
    assert.equal(b.far, r.bolts[i].far);
    assert.ok(b.age > b.far && b.age < b.far + 1 / 60 + 1e-9 && b.far >= 0.25 && b.far <= 1.35);
  });
  assert.ok(r.maxFlash > 0.7, 'the flash should dazzle');
});

test('clearing a storm dries the rain over three seconds, keeps its look and brings no new strike', async () => {
  const r = await page.evaluate(() => {
    const w = new SV.Weather(fakeView(0, 0));
    w.set(2);
    run(w, 4, 1 / 60);
    w.set(0);
    const wet = [];
    const out = run(w, 12, 1 / 60, (t) => { if (Math.abs(t - 1.5) < 1 / 120) wet.push(w.wet); });
    return { wet, end: w.wet, storm: w.storm, bolts: out.bolts.length, drops: w.drops.length };
  });
  assert.ok(Math.abs(r.wet[0] - 0.5) < 0.02, `half dry after 1.5 s: ${r.wet[0]}`);
  assert.equal(r.end, 0);
  assert.equal(r.storm, true);
  assert.equal(r.bolts, 0);
  assert.equal(r.drops, 190);
});

test('with dt 0 nothing moves and no strike or thunder comes', async () => {
  const r = await page.evaluate(() => {
    const w = new SV.Weather(fakeView(0, 0));
    w.set(2);
    w.wet = 1;
    w.next = 0.001;
    const drop = { ...w.drops[0] }, leaf = { ...w.leaves[0] }, t = w.t;
    for (let i = 0; i < 200; i++) w.update(0, 1);
    return { bolts: w.bolt, drop: [w.drops[0].x - drop.x, w.drops[0].y - drop.y], leaf: [w.leaves[0].x - leaf.x], t: w.t - t, wind: w.wind };
  });
  assert.deepEqual(r, { bolts: null, drop: [0, 0], leaf: [0], t: 0, wind: 0 });
});

test('a drop that falls out of the bottom comes back above the top in a new column', async () => {
  const r = await page.evaluate(() => {
    const w = new SV.Weather(fakeView(100, 50));
    w.set(1);
    const d = w.drops[0];
    d.x = 300; d.y = 769; d.v = 1000;
    w.update(0.01, 0);
    return { y: d.y, x: d.x, W: SV.W, H: SV.H };
  });
  assert.ok(Math.abs(r.y - (779 - (r.H + 100 + 40))) < 1e-9, `came back at y ${r.y}`);
  assert.ok(r.x >= -100 && r.x < r.W + 100);
});

test('with motion reduced, lightning only brightens faintly and no bolt is drawn, but thunder still sounds, and rain falls slower', async () => {
  const r = await page.evaluate(() => [true, false].map((calm) => {
    const w = new SV.Weather(fakeView(0, 0, calm));
    w.set(2);
    let drawnBolt = 0;
    const g = document.createElement('canvas').getContext('2d'), stroke = g.stroke.bind(g);
    g.stroke = () => { if (Math.abs(g.lineWidth - 2.4) < 1e-6) drawnBolt++; stroke(); };
    const out = run(w, 40, 1 / 60, () => { if (w.bolt) w.sky(g, false); });
    // How far one drop falls in a tenth of a second, at one speed in both games (each
    // drop's own speed is drawn at random).
    const o = w.drops[0];
    o.y = 0;
    o.v = 1000;
    w.update(0.1, 0);
    return { bolts: out.bolts.length, booms: out.booms.length, maxFlash: out.maxFlash, drawnBolt, fall: o.y };
  }));
  const [calm, full] = r;
  assert.ok(calm.bolts >= 2);
  assert.ok(calm.booms >= calm.bolts - 1 && calm.booms > 0);
  assert.ok(calm.maxFlash <= 0.12 && calm.maxFlash > 0.1, `flash reached ${calm.maxFlash}`);
  assert.equal(calm.drawnBolt, 0);
  assert.ok(full.drawnBolt > 0);
  assert.ok(calm.fall < 0.5 * full.fall, `drops fell ${calm.fall} against ${full.fall}`);
});

test('the lamp factor dims lanterns in rain, pulses in a storm and flickers in gusts', async () => {
  const r = await page.evaluate(() => {
    const w = new SV.Weather(fakeView(0, 0)), lamps = [];
    const dry = w.lamp;
    w.set(1); run(w, 4, 1 / 60);
    const rain = w.lamp;
    w.set(2);
    for (let i = 0; i < 600; i++) { w.update(1 / 60, 0); lamps.push(w.lamp); }
    w.set(3); w.wet = 0;
    const gust = [];
    for (let i = 0; i < 240; i++) { w.update(1 / 60, 1); if (i >= 120) gust.push(w.lamp); }
    return { dry, rain, stormLo: Math.min(...lamps), stormHi: Math.max(...lamps), gustLo: Math.min(...gust), gustHi: Math.max(...gust) };
  });
  assert.equal(r.dry, 1);
  assert.ok(Math.abs(r.rain - 0.84) < 1e-9);
  assert.ok(r.stormLo >= 1 - 0.38 - 1e-9 && r.stormLo < 0.66 && r.stormHi <= 0.74 + 1e-9);
  assert.ok(r.gustLo >= 0.86 - 1e-3 && r.gustLo < 0.87 && r.gustHi > 0.96 && r.gustHi <= 0.972 + 1e-3, `gust ${r.gustLo}..${r.gustHi}`);
});
