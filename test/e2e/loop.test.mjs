// The frame loop on plain web hosting: the attract game that replaces itself (its next scene
// baked ahead), the cap on a stalled frame's step, and the quality step that lowers the canvas
// resolution, the light maps and the rain on a slow machine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './lib.mjs';

const home = setup();

test('a lost attract game gives way to a new one only once its drain has emptied the river', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const old = await page.evaluate(() => new Promise((resolve) => {
    const S = window.SOLVANE;
    const g = S.game;
    window.__ff(24, null);
    const seen = [];
    const look = () => {
      if (S.game !== g) {
        resolve({ seen, state: g.state, left: g.chains.reduce((n, c) => n + c.balls.length, 0), start: S.game.level.start, screen: window.__screen() });
        return;
      }
      if (g.state === 'lost') seen.push(g.chains.reduce((n, c) => n + c.balls.length, 0));
      requestAnimationFrame(look);
    };
    look();
  }));
  assert.equal(old.state, 'lost');
  assert.equal(old.left, 0);
  assert.ok(old.seen.some((n) => n > 0), 'the drain was seen running');
  assert.equal(old.start, 0.55);
  assert.equal(old.screen, 'menu');
  await tab.end();
});

test('the next attract game\'s scene is baked in slices under the menu, and it starts on it', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const b0 = await page.evaluate(() => window.SOLVANE.view.bakes);
  await page.waitForFunction(() => { const j = window.SOLVANE.view.jobs[1]; return j && j.scene; }, null, { timeout: 30000 });
  const r = await page.evaluate(() => new Promise((resolve) => {
    const S = window.SOLVANE, v = S.view, ready = v.jobs[1].scene, key = v.jobs[1].key, old = S.game;
    old.state = 'won';
    const look = () => {
      if (S.game === old) { requestAnimationFrame(look); return; }
      resolve({ bakes: v.bakes, key, now: v.key(S.game.level), kept: v.scene === ready, screen: window.__screen() });
    };
    look();
  }));
  assert.equal(r.now, r.key, 'the attract game started on the level baked ahead');
  assert.ok(r.kept, 'with the scene baked ahead');
  assert.equal(r.bakes, b0, 'no scene was baked in one go');
  assert.equal(r.screen, 'menu');
  await tab.end();
});

test('a stalled frame of 200 ms advances the rules by at most 0.05 s', { timeout: 30000 }, async () => {
  const tab = await home.open();
  // The rules' time is read once a frame, one frame of the shell between two readings; the
  // page stalls for 200 ms in the third. On a loaded machine any frame may be slow, and each
  // is capped alike, so the largest gain between readings is the cap (and a step left over).
  const most = await tab.page.evaluate(() => new Promise((resolve) => {
    const S = window.SOLVANE;
    let last = S.game.time, n = 0, max = 0;
    const look = () => {
      const t = S.game.time;
      max = Math.max(max, t - last);
      last = t;
      if (++n === 3) {
        const until = performance.now() + 200;
        while (performance.now() < until) { /* stall the page */ }
      }
      if (n < 8) requestAnimationFrame(look); else resolve(max);
    };
    requestAnimationFrame(look);
  }));
  assert.ok(most > 0 && most < 0.05 + 2 / 120, `rules advanced ${most} s in one frame`);
  await tab.close();
});

test('a machine drawing 27 frames a second lowers the quality rung by rung to the floor, never on the menu', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const width = () => page.evaluate(() => Math.round(window.SOLVANE.view.k * SV.W));
  // Every frame takes 37 ms. (Climbing back up is the quality step's own test: how fast this
  // machine draws without the load is not this test's to know.)
  await page.evaluate(() => {
    const slow = () => { const until = performance.now() + 37; while (performance.now() < until) { /* busy */ } requestAnimationFrame(slow); };
    requestAnimationFrame(slow);
  });
  const full = await width();
  assert.equal(full, 1280);
  await page.waitForTimeout(2500);
  assert.equal(await width(), full, 'no drop on the menu');
  await page.evaluate(() => {
    window.__widths = [];
    window.__looks = [];
    setInterval(() => {
      const v = window.SOLVANE.view, w = Math.round(v.k * SV.W);
      if (window.__widths.at(-1) !== w) { window.__widths.push(w); window.__looks.push([v.light.haloFine, v.light.liveFine, v.weather.share]); }
    }, 50);
    window.SOLVANE.play(0);
  });
  await page.waitForFunction(() => window.__widths.at(-1) === 768, null, { timeout: 40000 });
  await page.waitForTimeout(2500);
  // 1280 times 0.85, 0.72, then the floor of 0.6, the light maps and the rain thinning with them.
  assert.deepEqual(await page.evaluate(() => window.__widths), [1280, 1088, 922, 768]);
  assert.deepEqual(await page.evaluate(() => window.__looks), [[1 / 16, 1 / 24, 1], [1 / 16, 1 / 24, 0.8], [1 / 32, 1 / 32, 0.65], [1 / 32, 1 / 32, 0.5]]);
  await tab.end();
});
