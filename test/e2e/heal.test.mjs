// Stores that hold a river code crafted to break its decoder (a name past U+10FFFF), read
// through the real launcher: the game starts, shows what is sound, writes the bad entries
// back kept aside, and a game file holding such a code is refused as not a game.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { dataDir, setup, waitFor, screenOf } from './lib.mjs';
import { SV, botGame } from '../rules/fixtures/sim-games.mjs';
import { withNameBytes } from '../rules/fixtures/crafted-codes.mjs';

const crafted = withNameBytes(SV.riverCode({ ...SV.blankRiver(), name: '' }), [0xF4, 0x90, 0x80, 0x80]);
const good = SV.riverCode({ ...SV.blankRiver(), name: 'Sông lành' });
const won = botGame(0, 4242);
const run = (claim) => ({ claim, score: 2000, points: won.game.score, time: won.game.time, date: '2026-12-30', won: true, night: false });
const evil = run({ river: crafted, seed: 1, log: [], last: 10, sky: 0 });

const dir = dataDir('{"unlocked":3}');
writeFileSync(path.join(dir, 'rivers.json'), JSON.stringify({ version: 1, rivers: [{ code: crafted, at: 1 }, { code: good, at: 2 }] }));
writeFileSync(path.join(dir, 'runs.json'), JSON.stringify({
  best: { 0: run({ level: 0, seed: 4242, log: won.log, last: won.last, sky: won.sky }) }, wins: {}, days: {}, rivers: { [crafted]: evil }, streak: null,
}));
const home = setup(dir);
const file = (name) => JSON.parse(readFileSync(path.join(dir, name), 'utf8'));

test('a crafted river code in rivers.json and runs.json leaves the game whole, and is kept aside when they are written', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  assert.equal(await screenOf(page), 'menu');
  await page.click('[data-act="workshop"]');
  assert.equal(await screenOf(page), 'workshop');
  await page.click('[data-ws="panel"][data-v="list"]');
  assert.deepEqual(await page.$$eval('#wsList li > span', (s) => s.map((e) => e.textContent)), ['Sông lành']);
  assert.equal(await page.evaluate(() => Object.keys(window.SOLVANE.archive.runs.best).join()), '0');

  await page.evaluate(() => { window.SOLVANE.workshop().keep.write(); window.SOLVANE.archive.store(); });
  await waitFor(() => file('rivers.json').aside && file('runs.json').aside, { what: 'both stores written' });
  assert.deepEqual(file('rivers.json'), { version: 1, rivers: [{ code: good, at: 2 }], aside: [{ code: crafted, at: 1 }] });
  assert.deepEqual(file('runs.json').aside, [{ at: `rivers/${crafted}`, item: evil }]);
  assert.ok(file('runs.json').best[0]);

  // A game file naming such a river is not a game: told so, and nothing else changes.
  const claim = path.join(mkdtempSync(path.join(tmpdir(), 'solvane-heal-')), 'crafted.json');
  writeFileSync(claim, JSON.stringify(evil.claim));
  await page.setInputFiles('#openFile', claim);
  await page.waitForFunction(() => !document.querySelector('#note').hidden);
  assert.equal(await page.textContent('#note'), 'Mã sông trong tệp này bị hỏng hoặc của một bản Solvane khác.');
  assert.equal(await screenOf(page), 'workshop');
  await tab.end();
});
