// The light of lanterns and lamps in headless Chromium, drawn by the renderer on its page
// (test/lib/view-page.mjs) from stand-in games.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { viewPage } from '../lib/view-page.mjs';

const site = viewPage();

test('at night the halos and live lights summed in script, and the flames, give the light of the plain rule', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0];
    fixLevel.glow = true;
    v.resize(SV.W, 1, 40, 20);
    v.setLevel(fixLevel);
    fixLevel.glow = false;
    v.effects.shake = 0;
    v.flies = [];
    const balls = [];
    for (let s = 60; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s }));
    const g = standIn(balls);
    const grab = () => v.g.getImageData(0, 0, v.cv.width, v.cv.height).data;
    v.draw(g, 0, null);
    const merged = grab(), lm = v.light.lg.getImageData(0, 0, v.light.lm.width, v.light.lm.height).data;
    // The plain rule: both halos one after the other and every flame, straight from the
    // art's stamps, and every light stamp resampled in place.
    const lit = () => v.ents.slice(0, v.nEnt).filter((e) => !e.under);
    v.light.nightHalo = (L) => {
      v.g.globalCompositeOperation = 'lighter';
      for (const e of lit()) SV.drawGlow(v.g, e.x, e.y, e.b.color, 124, 0.3 * L);
      for (const e of lit()) SV.drawGlow(v.g, e.x, e.y, e.b.color, 62, 0.85 * L);
      v.g.globalCompositeOperation = 'source-over';
    };
    v.light.flames = (L) => {
      v.g.globalCompositeOperation = 'lighter';
      for (const e of lit()) SV.drawCore(v.g, e.x, e.y, e.b.color, 20, (0.62 + 0.1 * Math.sin(5 * v.t + e.b.spin)) * L);
      v.g.globalCompositeOperation = 'source-over';
    };
    v.draw(g, 0, null);
    delete v.light.nightHalo;
    delete v.light.flames;
    const plain = grab();
    const sc = v.scene, ref = SV.makeCanvas(v.light.lm.width, v.light.lm.height), x = ref.getContext('2d'), L = v.weather.lamp;
    x.drawImage(sc.night.light, 0, 0, ref.width, ref.height);
    x.globalCompositeOperation = 'lighter';
    const k = ref.width / (SV.W + 2 * sc.mx);
    x.setTransform(k, 0, 0, k, k * sc.mx, k * sc.my);
    for (let i = 0; i < v.nEnt; i++) { const e = v.ents[i]; SV.drawLight(x, e.x, e.y, e.b.color, 165, (e.under ? 0.35 : 0.62) * L); }
    const s = g.shooter;
    SV.drawLight(x, s.x + 46 * Math.cos(s.angle), s.y + 46 * Math.sin(s.angle), s.cur, 190, 0.85);
    SV.drawLight(x, s.x, s.y, SV.LAMP, 105, 0.55);
    SV.drawLight(x, p.end.x, p.end.y, 3, 95, 0.55);
    const want = x.getImageData(0, 0, ref.width, ref.height).data;
    const diff = (a, b) => {
      let max = 0, sum = 0;
      for (let i = 0; i < a.length; i += 4) for (let j = 0; j < 3; j++) { const d = Math.abs(a[i + j] - b[i + j]); max = Math.max(max, d); sum += d; }
      return { max, mean: sum / (0.75 * a.length) };
    };
    return { lanterns: v.nEnt, halo: diff(merged, plain), light: diff(lm, want) };
  });
  assert.ok(r.lanterns > 10);
  // The halos are summed in float at a sixteenth of a board unit and rounded once, where the
  // plain rule rounds every 8-bit stamp and every blend: up to 9/255 apart at an eighth, from
  // the rounding alone; at a sixteenth the upscale softens the near halo's peak (62 units
  // across four map pixels) by up to 3/255 more. The live lights, at a 24th, soften the peaks
  // of their cores (a fifth of their radius: 17 to 38 units, one or two map pixels) by up to
  // 5/255 more; compared on the live map's grid of two board units, where the plain rule
  // resolves those peaks a 255th better. Laid over the frame unsmoothed from that grid, the
  // halo map's squares add up to 2/255 at the near halo's steepest.
  assert.ok(r.halo.max <= 14 && r.halo.mean < 0.5, `halos differ: ${JSON.stringify(r.halo)}`);
  assert.ok(r.light.max <= 15 && r.light.mean < 0.6, `light map differs: ${JSON.stringify(r.light)}`);
});

test('flames laid unscaled on whole pixels stay within 3/255 of scaled, smoothed copies at their exact places, at every canvas scale', async () => {
  const r = await site.page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0], out = [];
    for (const dpr of [1, 1.5, 1.33, 2]) {
      fixLevel.glow = true;
      v.resize(SV.W, dpr, 40, 20);
      v.setLevel(fixLevel);
      fixLevel.glow = false;
      v.effects.shake = 0;
      v.flies = [];
      const balls = [];
      for (let s = 60; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s, spin: s / 7 }));
      const g = standIn(balls);
      const grab = () => v.g.getImageData(0, 0, v.cv.width, v.cv.height).data;
      v.t = 0.3;
      v.draw(g, 0, null);
      const laid = grab();
      v.light.flames = (L) => {
        v.g.globalCompositeOperation = 'lighter';
        for (let i = 0; i < v.nEnt; i++) {
          const e = v.ents[i];
          if (!e.under) SV.drawCore(v.g, e.x, e.y, e.b.color, SV.R, (0.62 + 0.1 * Math.sin(5 * v.t + e.b.spin)) * L);
        }
        v.g.globalCompositeOperation = 'source-over';
      };
      v.t = 0.3;
      v.draw(g, 0, null);
      delete v.light.flames;
      const plain = grab();
      let max = 0, lit = 0;
      for (let i = 0; i < laid.length; i += 4) for (let j = 0; j < 3; j++) max = Math.max(max, Math.abs(laid[i + j] - plain[i + j]));
      // Against no flames at all, so that a flame that is not drawn cannot pass.
      v.light.flames = () => {};
      v.t = 0.3;
      v.draw(g, 0, null);
      delete v.light.flames;
      const none = grab();
      for (let i = 0; i < laid.length; i += 4) if (Math.abs(laid[i] - none[i]) > 24) lit++;
      out.push({ dpr, max, lit, lanterns: v.nEnt });
    }
    return out;
  });
  for (const x of r) {
    assert.ok(x.lanterns > 10 && x.lit > 400 * x.dpr * x.dpr, `flames drawn at ${x.dpr}: ${JSON.stringify(x)}`);
    assert.ok(x.max <= 3, `flames at ${x.dpr}x differ: ${JSON.stringify(x)}`);
  }
});

// Last in this file: once started, the worker serves every later frame of the page.
test('made off the page thread, the night light maps are the same a frame behind, and never a scene before', async () => {
  const setUp = () => site.page.evaluate(() => {
    const v = drive.view, p = fixLevel.paths[0], balls = [];
    for (let s = 60; s < p.len - 40; s += 40) balls.push(ball(s + 0.37, { color: Math.round(s / 40) % 6, id: s }));
    window.night = standIn(balls);
    window.frame = () => { drive.view.draw(night, 0, null); return Array.from(drive.view.g.getImageData(0, 0, v.cv.width, v.cv.height).data); };
    window.same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
    window.onScene = (index, theme) => { v.setLevel({ ...fixLevel, index, theme, glow: true }); v.effects.shake = 0; v.flies = []; };
    onScene(7, 'jade');
    window.here = frame();
    SV.Light.far('../../game/js/draw/light.js');
  });
  const answered = async () => {
    for (let i = 0; i < 200; i++) {
      if (await site.page.evaluate(() => !drive.view.light.far.waiting)) return;
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.fail('the worker never answered');
  };
  const used = () => site.page.evaluate(() => drive.view.light.far.used);
  await setUp();
  // The first frame makes its maps here and posts its lists; the next lays the worker's.
  assert.ok(await site.page.evaluate(() => same(frame(), here)));
  assert.equal(await used(), false);
  await answered();
  assert.ok(await site.page.evaluate(() => same(frame(), here)), 'the worker makes the same light');
  assert.equal(await used(), true, 'the frame lays both maps from the copies the worker made');
  // A frame posts, then a new scene starts before the answer: that answer is never laid.
  await site.page.evaluate(() => { frame(); onScene(8, 'dusk'); window.there = frame(); });
  assert.equal(await used(), false);
  await answered();
  assert.ok(await site.page.evaluate(() => same(frame(), there)));
  assert.equal(await used(), false, 'the answer for the scene before is not laid');
  await answered();
  assert.ok(await site.page.evaluate(() => same(frame(), there)), 'the worker makes the new scene\'s light');
  assert.equal(await used(), true);
  // Shaken off the board's place, a frame makes its maps itself.
  assert.equal(await site.page.evaluate(() => {
    const v = drive.view;
    v.effects.shake = 6;
    frame();
    v.effects.shake = 0;
    return v.light.far.used;
  }), false);
});
