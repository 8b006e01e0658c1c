// Renders the art review page (test/harness/art.html) in headless Chromium and saves each
// of its pictures as build/art/<name>.png, to be looked at by a person.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { openPage, ROOT } from '../test/lib/browser.mjs';

const dir = path.join(ROOT, 'build/art');
await mkdir(dir, { recursive: true });
const { page, errors, close } = await openPage('test/harness/art.html');
try {
  // The review draws while the page loads, so once loaded it has finished or thrown.
  if (!(await page.evaluate(() => window.reviewReady))) throw new Error(`the review page did not finish:\n${errors.join('\n')}`);
  const shots = await page.evaluate(() => window.review.map((r) => ({ name: r.name, url: r.canvas.toDataURL('image/png') })));
  for (const s of shots) {
    const file = path.join(dir, `${s.name}.png`);
    await writeFile(file, Buffer.from(s.url.split(',')[1], 'base64'));
    console.log(path.relative(ROOT, file));
  }
  if (errors.length) { console.error(errors.join('\n')); process.exitCode = 1; }
} finally {
  await close();
}
