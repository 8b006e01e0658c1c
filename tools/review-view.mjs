// Renders real games at chosen moments through the renderer, in headless Chromium, into
// build/view/*.png: the rules and the automatic player make every state shown.
// Usage: node tools/review-view.mjs [name ...]   (no names: every picture)
import { openPage, ROOT } from '../test/lib/browser.mjs';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { SHOTS } from './lib/view-shots.mjs';

const OUT = path.join(ROOT, 'build/view');


const want = process.argv.slice(2);
const names = want.length ? want : Object.keys(SHOTS);
mkdirSync(OUT, { recursive: true });
const { page, errors, close } = await openPage('test/harness/view.html');
let failed = false;
for (const name of names) {
  if (!SHOTS[name]) { console.error(`no picture named ${name}`); failed = true; continue; }
  const ok = await page.evaluate(`(${SHOTS[name]})()`);
  const png = await page.evaluate(() => drive.png());
  const file = path.join(OUT, `${name}.png`);
  writeFileSync(file, Buffer.from(png.split(',')[1], 'base64'));
  console.log(`${ok ? 'ok  ' : 'MISS'} ${path.relative(ROOT, file)}`);
  if (!ok) failed = true;
}
if (errors.length) { console.error(errors.join('\n')); failed = true; }
await close();
process.exit(failed ? 1 : 0);
