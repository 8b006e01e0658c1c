// The river workshop in headless Chromium at 1280 x 720: the gaps between animation frames
// while the automatic player's test (30 games in the Web Worker) runs, the test's wall time,
// the cost of one step of a drag (courses, rules and the overlay) on the longest river of the
// catalogue, and of the board drawn again once the drag rests (a new level and scene bake).
// Goals: no frame gap over 50 ms while the test runs; a drag step under 16 ms.
import { serve, launch } from '../../test/lib/browser.mjs';

const site = await serve();
const browser = await launch();
const f = (v) => v.toFixed(1);

try {
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
  page.on('pageerror', (e) => console.error(String(e)));
  await page.goto(`${site.url}/game/index.html`);
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  await page.click('[data-act="workshop"]');
  for (const level of [4, 36]) {
    await page.evaluate((i) => window.SOLVANE.workshop().set(SV.riverOfLevel(i), null), level);
    await page.waitForTimeout(300);
    const r = await page.evaluate(() => new Promise((done) => {
      const gaps = [], w = window.SOLVANE.workshop();
      let last = performance.now(), running = true;
      const loop = (t) => { gaps.push(t - last); last = t; if (running) requestAnimationFrame(loop); };
      requestAnimationFrame(loop);
      const t0 = performance.now();
      document.querySelector('[data-ws="test"]').click();
      const check = setInterval(() => {
        if (!w.rows) return;
        running = false;
        clearInterval(check);
        const g = gaps.slice(1);
        done({ ms: performance.now() - t0, frames: g.length, max: Math.max(...g), over: g.filter((v) => v > 50).length });
      }, 20);
    }));
    console.log(`test of level ${level + 1}'s river, 30 games in the worker: ${f(r.ms)} ms; ${r.frames} frames, longest gap ${f(r.max)} ms, ${r.over} over 50 ms`);
  }
  const step = (later) => page.evaluate((l) => {
    const w = window.SOLVANE.workshop(), p = w.river.courses[0][10], times = [];
    for (let k = 0; k < 30; k++) {
      const t = performance.now();
      w.moveTo({ c: 0, i: 10 }, p[0] + k + 1, p[1]);
      w.rebuild(l);
      times.push(performance.now() - t);
    }
    w.rebuild();
    times.sort((a, b) => a - b);
    return [times[15], times[28]];
  }, later);
  const [drag, rest] = [await step(true), await step(false)];
  console.log(`level 37's river: drag step (courses, rules, overlay) median ${f(drag[0])} ms, p95 ${f(drag[1])} ms; ` +
    `board at rest (level and scene bake) median ${f(rest[0])} ms, p95 ${f(rest[1])} ms`);
} finally {
  await browser.close();
  await site.close();
}
