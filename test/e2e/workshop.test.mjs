// The river workshop through the real launcher, under its page policy: a river drawn by
// dragging a point, tested by the automatic player in a Web Worker the launcher serves,
// saved to rivers.json (never save.json), played to its result, and found again after the
// launcher restarts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { dataDir, readSave, startLauncher, setup, screenOf, waitScreen, waitFor } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);
let tab;

test('a river drawn in the workshop is tested, played and saved under the launcher', { timeout: 120000 }, async () => {
  tab = await home.open();
  const { page } = tab;
  await page.click('[data-act="workshop"]');
  assert.equal(await screenOf(page), 'workshop');
  await page.selectOption('#wsFrom', '0');
  // Drag the sixth point of the course 30 units out towards the right bank.
  const [from, to] = await page.evaluate(() => {
    const r = document.querySelector('#wsMarks').getBoundingClientRect(), v = window.SOLVANE.view;
    const p = window.SOLVANE.workshop().river.courses[0][5];
    const c = (x, y) => [r.left + ((x + v.mx) / (1280 + 2 * v.mx)) * r.width, r.top + ((y + v.my) / (720 + 2 * v.my)) * r.height];
    return [c(p[0], p[1]), c(p[0] + 30, p[1])];
  });
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => window.SOLVANE.workshop().river.courses[0][5]), [1210, 350]);
  assert.equal(await page.textContent('#wsStatus'), 'Sông giữ đủ mọi luật');

  await page.click('[data-ws="test"]');
  await page.waitForFunction(() => document.querySelector('#wsTable').rows.length === 4, null, { timeout: 90000 });

  await page.click('[data-ws="panel"][data-v="options"]');
  await page.fill('#wsName', 'Sông của máy');
  await page.dispatchEvent('#wsName', 'change');
  await page.click('.wsBar [data-ws="save"]');
  await page.waitForFunction(() => document.querySelector('#wsStatus').textContent === 'Đã lưu');
  const file = path.join(dir, 'rivers.json');
  await waitFor(() => existsSync(file), { what: 'rivers.json' });
  const kept = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(kept.rivers.length, 1);
  assert.equal(kept.rivers[0].code, await page.evaluate(() => SV.riverCode(window.SOLVANE.workshop().river)));
  assert.ok(!JSON.stringify(readSave(dir) || {}).includes('SVR1'));
  await page.click('.wsBar [data-ws="play"]');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.name), 'Sông của máy');
  await page.evaluate(() => window.__ff(12, 1));
  await waitScreen(page, 'result', 100000);
  assert.equal(await page.textContent('#resMain'), 'Xưởng sông');
});

test('after a restart of the launcher the saved river is in the workshop\'s list', { timeout: 60000 }, async () => {
  await tab.end();
  await home.launcher.stop();
  home.launcher = await startLauncher(dir);
  tab = await home.open();
  const { page } = tab;
  await page.click('[data-act="workshop"]');
  await page.click('[data-ws="panel"][data-v="list"]');
  assert.equal(await page.textContent('#wsList li span'), 'Sông của máy');
  await page.click('#wsList [data-ws="keepPlay"]');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.name), 'Sông của máy');
  await tab.end();
});
