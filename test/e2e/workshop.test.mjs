// The river workshop through the real launcher, under its page policy: a river drawn by
// dragging a point, tested by the automatic player in a Web Worker the launcher serves,
// saved to rivers.json (never save.json), played to its result, and found again after the
// launcher restarts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { dataDir, readSave, startLauncher, setup, screenOf, waitFor, playOut } from './lib.mjs';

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
  await playOut(page);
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

// What a river's game deals: its seed and, from a copy of the game played 900 steps with no
// shot, every lantern and the boat's two.
const dealt = (page) => page.evaluate(() => {
  const g = window.SOLVANE.game, copy = new window.SV.Game(g.level, { seed: g.seed, sky: g.sky });
  for (let k = 0; k < 900; k++) copy.update(1 / 120);
  return { code: g.level.code, seed: g.seed, boat: [copy.shooter.cur, copy.shooter.next], lanterns: copy.chains.map((c) => c.balls.map((q) => q.color)) };
});

test('a river code pasted inside a chat line deals the same lanterns in two data folders, and stays among the rivers from others', { timeout: 120000 }, async () => {
  const { SV } = await import('../rules/fixtures/sim-fixture.mjs');
  const code = SV.riverCode({ ...SV.riverOfLevel(3), name: 'Sông bạn gửi' });
  const folders = [dataDir(), dataDir()], got = [];
  for (const folder of folders) {
    await home.launcher.stop();
    home.launcher = await startLauncher(folder);
    tab = await home.open();
    const { page } = tab;
    await page.click('[data-act="workshop"]');
    await page.click('[data-ws="panel"][data-v="share"]');
    await page.fill('#wsPaste', `thử sông này nhé: ${code} — mình được 5.200!`);
    await page.click('[data-ws="openCode"]');
    assert.equal(await page.textContent('#wsShareMsg'), 'Đã mở sông');
    await page.click('[data-panel="share"] [data-ws="close"]');
    await page.click('.wsBar [data-ws="play"]');
    got.push(await dealt(page));
    await tab.end();
  }
  assert.equal(got[0].code, code);
  assert.equal(got[0].seed, SV.riverSeed(code));
  assert.ok(got[0].lanterns.flat().length > 10);
  assert.deepEqual(got[1], got[0]);

  // The first folder again: the river is among the rivers from others, and plays alike.
  await home.launcher.stop();
  home.launcher = await startLauncher(folders[0]);
  tab = await home.open();
  const { page } = tab;
  await page.click('[data-act="workshop"]');
  await page.click('[data-ws="panel"][data-v="list"]');
  assert.deepEqual(await page.$$eval('#wsOthers li > span', (s) => s.map((e) => e.textContent)), ['Sông bạn gửi']);
  assert.equal(await page.textContent('#wsList li'), 'Chưa có sông nào');
  await page.click('#wsOthers [data-ws="otherPlay"]');
  assert.deepEqual(await dealt(page), got[0]);
  await tab.end();
});
