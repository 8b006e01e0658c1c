// Renderer benchmark, in headless Chromium on this machine: a real game on a three-course
// level packed with about 300 lanterns, by day, by night, in a storm, and in rain and a storm
// by night, at 1280 x 720 and 2560 x 1440, with the night's light summed in its worker as in
// the game. Prints, per case:
//   record  - view.draw's own time with no read-back (the page thread recording commands);
//   frame   - the same frame with rasterisation forced by reading one pixel back;
//   floor   - bare copies of exactly the images that frame drew (sprites, glows, lights,
//             scene layers), with their transforms, alphas and blend modes, read back too.
// Figures are printed, never asserted.
import { openPage } from '../../test/lib/browser.mjs';

const FRAMES = Number(process.env.FRAMES || 60);
const RASTER = Number(process.env.RASTER || 12);
const CASES = [];
for (const [w, dpr] of [[1280, 1], [1280, 2]]) {
  for (const look of ['day', 'night', 'storm', 'night rain', 'night storm']) CASES.push({ w, dpr, look });
}

const session = await openPage('test/harness/view.html');
const { page } = session;

await page.addScriptTag({ url: `${session.url}/test/harness/view-bench.js` });

const f = (x) => x.toFixed(2).padStart(6);
console.log(`view.draw, ${FRAMES} recorded and ${RASTER} rasterised frames per case (goals: record median < 3 ms and p95 < 6 ms at 1280x720; frame within 1.3x floor)`);
for (const c of CASES) {
  const r = await page.evaluate(([c, n, m]) => bench(c, n, m), [c, FRAMES, RASTER]);
  console.log(`${r.size.padEnd(9)} ${c.look.padEnd(11)} ${String(r.lanterns).padStart(3)} lanterns  record median ${f(r.rec50)} ms  p95 ${f(r.rec95)} ms${r.lights50 > 0.01 ? ` (light map ${f(r.lights50)} ms)` : ''}  |  frame ${f(r.full50)} ms  floor ${f(r.floor50)} ms (${r.copies} copies)  ratio ${(r.full50 / r.floor50).toFixed(2)}`);
}
const errors = session.errors;
await session.close();
if (errors.length) { console.error(errors.join('\n')); process.exit(1); }
