// Kept runs through the real launcher: a won level's best run goes to runs.json through the
// bootstrap, comes back from a new launcher on the same data folder and plays to the same
// end, all under the page's Content-Security-Policy with no violation (watching, saving a
// file and opening one included).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { dataDir, setup, startLauncher, waitFor, waitScreen, screenOf, botWin } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);

const violations = (page) => page.addInitScript(() => {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
});
const runsFile = () => { try { return JSON.parse(readFileSync(path.join(dir, 'runs.json'), 'utf8')); } catch { return null; } };
const replayEnd = (page) => page.evaluate(() => {
  const r = window.SOLVANE.archive.replay;
  r.seek(r.last);
  return { score: r.game.score, nhip: r.game.nhip, state: r.game.state };
});

test('the best run is kept in runs.json, handed back by a new launcher, and plays to the same end', { timeout: 240000 }, async () => {
  let tab = await home.open({ acceptDownloads: true }, { init: violations });
  let { page } = tab;
  await page.evaluate(() => window.SOLVANE.play(0));
  await botWin(page);
  const end = await page.evaluate(() => ({ score: window.SOLVANE.game.score, nhip: window.SOLVANE.game.nhip, state: 'won' }));
  const kept = await waitFor(() => runsFile()?.best?.[0], { what: 'the best run in runs.json' });
  assert.equal(kept.claim.last, end.nhip);
  assert.equal(await page.evaluate(() => localStorage.getItem('solvane-runs')), null, 'not in local storage under the launcher');
  // Watched, and saved as a file, under the policy.
  await page.click('#resWatch');
  assert.deepEqual(await replayEnd(page), end);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#watchSave')]);
  const file = path.join(mkdtempSync(path.join(tmpdir(), 'solvane-run-')), download.suggestedFilename());
  await download.saveAs(file);
  await page.click('#watchBack');
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  await tab.end();

  await home.launcher.stop();
  home.launcher = await startLauncher(dir);
  tab = await home.open({}, { init: violations });
  ({ page } = tab);
  await page.evaluate(() => window.SOLVANE.show('levels'));
  await page.click('#grid [data-act="watchBest"][data-v="0"]');
  assert.equal(await screenOf(page), 'watch');
  assert.deepEqual(await replayEnd(page), end);
  await page.click('#watchBack');
  // The saved file opens under the policy too.
  await page.setInputFiles('#openFile', file);
  await waitScreen(page, 'watch', 10000);
  assert.deepEqual(await replayEnd(page), end);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  await tab.end();
});
