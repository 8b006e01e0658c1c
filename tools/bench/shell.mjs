// The game shell in headless Chromium at 1280 x 720, a level in play with the automatic player:
// the frame loop's own time per frame on the page's thread (rule steps, bot and the drawing calls;
// rasterisation happens after the frame and is not counted), the time from a level button to the
// end of that level's first frame, and the JavaScript heap after each of ten levels.
// Goals: under 4 ms median per frame; level start under 250 ms; heap under 60 MB, not growing.
import { serve, launch } from '../../test/lib/browser.mjs';

const site = await serve();
const browser = await launch();
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const f = (v) => v.toFixed(2);

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  // Times every animation-frame callback, which is the shell's whole frame loop.
  await page.addInitScript(() => {
    const raf = window.requestAnimationFrame.bind(window);
    window.__frames = [];
    window.__afterFrame = null;
    window.requestAnimationFrame = (cb) => raf((now) => {
      const a = performance.now();
      cb(now);
      const b = performance.now();
      window.__frames.push(b - a);
      if (window.__afterFrame) window.__afterFrame(b);
    });
  });
  page.on('pageerror', (e) => console.error(String(e)));
  await page.goto(`${site.url}/game/index.html`);
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);

  // Frame time of a level in play.
  await page.evaluate(() => {
    const S = window.SOLVANE;
    S.play(12);
    S.setBot(new S.Bot(S.game, 0.8, 5));
  });
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 30000 });
  await page.evaluate(() => { window.__frames.length = 0; });
  await page.waitForFunction(() => window.__frames.length >= 600, null, { timeout: 120000 });
  const frames = await page.evaluate(() => window.__frames.slice());
  console.log(`frame loop, level 13 in play with the bot, 1280x720: median ${f(median(frames))} ms, p95 ${f(pct(frames, 0.95))} ms over ${frames.length} frames`);

  // Level button to the end of that level's first frame, for levels not baked before.
  const starts = [];
  for (const i of [1, 2, 4, 6, 8, 11]) {
    await page.evaluate((k) => {
      const S = window.SOLVANE;
      document.querySelector(`.tabs [data-v="${Math.floor(k / SV.PER_NIGHT)}"]`).click();
      S.save().unlocked = SV.LEVELS;
      S.show('levels');
    }, i);
    const ms = await page.evaluate((k) => new Promise((resolve) => {
      const button = document.querySelector(`#grid [data-act="level"][data-v="${k}"]`);
      const before = window.SOLVANE.game;
      const t0 = performance.now();
      window.__afterFrame = (end) => {
        if (window.SOLVANE.game !== before) { window.__afterFrame = null; resolve(end - t0); }
      };
      button.click();
    }), i);
    starts.push(ms);
  }
  console.log(`level start, button to first frame: median ${f(median(starts))} ms, max ${f(Math.max(...starts))} ms over ${starts.length} levels`);

  // Heap after each of ten levels played for a few seconds each.
  const cdp = await context.newCDPSession(page);
  const heaps = [];
  for (let i = 0; i < 10; i++) {
    await page.evaluate((i) => {
      const S = window.SOLVANE, k = (i * 7) % SV.LEVELS;
      S.play(k);
      S.setBot(new S.Bot(S.game, 0.8, k));
    }, i);
    await page.waitForTimeout(2500);
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    heaps.push(usedSize / 2 ** 20);
  }
  console.log(`JS heap after levels 1..10 (MB): ${heaps.map((h) => h.toFixed(1)).join(' ')}`);
  console.log(`JS heap after ten levels: ${heaps[9].toFixed(1)} MB (after the first: ${heaps[0].toFixed(1)} MB)`);
  await context.close();
} finally {
  await browser.close();
  await site.close();
}
