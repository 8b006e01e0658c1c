// A player's road through the real launcher: the menu over the attract game, a first level won
// by the automatic player, the save reaching save.json, a restart of the launcher that comes
// back with the next level open, the level grid, a run of losses, and pausing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataDir, readSave, startLauncher, setup, waitFor, waitScreen, screenOf, botWin, playOut, frames } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);
// One page for the whole road, opened by the first test (hooks at the top of a file start
// together, so not by a hook of its own); closing the browser at the end closes it.
let tab;

const digits = (s) => Number(s.replace(/[^\d]/g, ''));
const rows = (page) => page.$$eval('#resStats dt', (dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
const visible = (page, sel) => page.$eval(sel, (e) => !e.hidden && getComputedStyle(e).display !== 'none');

test('the menu shows over an attract game that plays by itself', { timeout: 30000 }, async () => {
  tab = await home.open();
  const { page } = tab;
  assert.equal(await screenOf(page), 'menu');
  assert.equal(await page.textContent('#continueBtn'), 'Chơi');
  assert.equal(await page.textContent('#bestLine'), '');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.start), 0.55);
  const t0 = await page.evaluate(() => window.SOLVANE.game.time);
  await page.waitForFunction((t) => window.SOLVANE.game.time > t + 0.3, t0);
  // Under the launcher full screen goes through the shell: no corner button.
  assert.equal(await visible(page, '#fullBtn'), false);
  assert.equal(await visible(page, '#pauseBtn'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'continueBtn');
  assert.equal(await page.textContent('#makerHost'), 'solvane.example');
  assert.deepEqual(tab.errors, []);
});

test('the first level, won by the automatic player, shows its result and reaches save.json', { timeout: 120000 }, async () => {
  const { page } = tab;
  await page.click('#continueBtn');
  assert.equal(await screenOf(page), null);
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.index), 0);
  assert.equal(await page.textContent('#riverName'), 'Sông Nho Quế');
  assert.equal(await page.evaluate(() => document.querySelector('#river').classList.contains('show')), true);
  assert.equal(await visible(page, '#pauseBtn'), true);
  // A screen over the board in the banner's first seconds hides it, and play shows it again.
  const banner = () => page.$eval('#river', (e) => getComputedStyle(e).visibility);
  assert.equal(await banner(), 'visible');
  await page.click('#pauseBtn');
  assert.equal(await screenOf(page), 'pause');
  assert.equal(await banner(), 'hidden');
  await page.click('[data-screen="pause"] [data-act="resume"]');
  assert.equal(await screenOf(page), null);
  assert.equal(await banner(), 'visible');

  // The player's own journey, so through the frame loop and its result delay.
  await botWin(page, { framed: true });
  const g = await page.evaluate(() => {
    const x = window.SOLVANE.game;
    return { state: x.state, score: x.score, target: x.target, time: x.ended.time, popped: x.stats.popped, combo: x.stats.bestCombo };
  });
  assert.equal(g.state, 'won');
  // The bonus of the time the level was won in, however long the board runs on after it.
  const bonus = Math.max(0, Math.round((g.target / 22 + 45 - g.time) * 12 / 10) * 10);
  assert.equal(await page.textContent('#resTitle'), 'Qua màn');
  assert.equal(await page.textContent('#resText'), '');
  const got = await rows(page);
  assert.deepEqual(got.map((r) => r[0]), ['Điểm màn', 'Thưởng nhanh tay', 'Tổng điểm', 'Đèn đã nổ', 'Dây chuyền dài nhất']);
  assert.deepEqual(got.map((r) => digits(r[1])), [g.score, bonus, g.score + bonus, g.popped, g.combo]);
  assert.equal(await page.textContent('#resMain'), 'Màn tiếp theo');
  assert.equal(await page.getAttribute('#resMain', 'data-act'), 'next');
  assert.equal(await visible(page, '#resAgain'), true);
  assert.equal(await visible(page, '#ask'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'resMain');

  const saved = await waitFor(() => { const s = readSave(dir); return s && s.unlocked === 2 && s; }, { what: 'save.json' });
  assert.equal(saved.best[0], g.score + bonus);
  assert.equal(saved.high, g.score + bonus);
  assert.equal(saved.nights, 4);
  assert.deepEqual(tab.errors, []);
});

test('a restart of the launcher comes back with level 2 open and the grid marking each level', { timeout: 60000 }, async () => {
  await tab.close();
  await home.launcher.stop();
  home.launcher = await startLauncher(dir);
  tab = await home.open();
  const { page } = tab;
  assert.equal(await page.textContent('#continueBtn'), 'Chơi tiếp màn 2');
  assert.match(await page.textContent('#bestLine'), /^Điểm cao nhất [\d.]+\. Vô tận 0\.$/);

  await page.click('[data-screen="menu"] [data-act="levels"]');
  assert.equal(await screenOf(page), 'levels');
  const cells = await page.$$eval('#grid [data-act="level"]', (bs) => bs.map((b) => ({
    v: b.dataset.v, disabled: b.disabled, status: b.querySelector('small').textContent, canvas: !!b.querySelector('canvas'),
    blurb: b.querySelector('i').textContent,
  })));
  assert.equal(cells.length, 10);
  const best = readSave(dir).best[0];
  // The won level's medal comes back from its kept best.
  const medal = await page.evaluate(() => ({ gold: 'Vàng', silver: 'Bạc', bronze: 'Đồng' })[SV.levelMedal(window.SOLVANE.save(), 0)]);
  assert.ok(medal);
  assert.deepEqual(cells.slice(0, 3).map((c) => [c.v, c.disabled, c.status]), [
    ['0', false, `Cao nhất ${best.toLocaleString('vi-VN')} ${medal}`],
    ['1', false, 'Chưa qua'],
    ['2', true, 'Chưa mở'],
  ]);
  assert.ok(cells.every((c) => c.canvas && c.blurb.length > 10));
  // A locked level can't be pressed.
  await page.click('#grid [data-act="level"][data-v="5"]', { force: true });
  assert.equal(await screenOf(page), 'levels');
  await page.click('.tabs [data-v="3"]');
  assert.equal(await page.getAttribute('.tabs [data-v="3"]', 'aria-selected'), 'true');
  assert.equal(await page.getAttribute('#grid [data-act="level"]', 'data-v'), '30');
  await page.click('.tabs [data-v="0"]');
  assert.deepEqual(tab.errors, []);
});

test('a level run loses a life per loss and starts over after the third', { timeout: 120000 }, async () => {
  const { page } = tab;
  await page.click('#grid [data-act="level"][data-v="1"]');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.index), 1);
  // The first loss through the frame loop and its result delay, the others at once.
  const lose = async (framed) => {
    if (framed) {
      await page.evaluate(() => window.__ff(24, null));
      await waitScreen(page, 'result', 60000);
    } else await playOut(page, null);
    return {
      title: await page.textContent('#resTitle'), text: await page.textContent('#resText'),
      main: await page.textContent('#resMain'), act: await page.getAttribute('#resMain', 'data-act'),
      again: await visible(page, '#resAgain'), rows: (await rows(page)).map((r) => r[0]),
    };
  };
  const first = await lose(true);
  assert.deepEqual(first, {
    title: 'Đèn trôi mất rồi', text: 'Còn 2 lượt. Màn này bắt đầu lại từ đầu.', main: 'Thử lại', act: 'retry',
    again: false, rows: ['Tổng điểm', 'Đèn đã nổ', 'Dây chuyền dài nhất'],
  });
  await page.click('#resMain');
  assert.equal((await lose()).text, 'Còn 1 lượt. Màn này bắt đầu lại từ đầu.');
  await page.click('#resMain');
  const third = await lose();
  assert.equal(third.title, 'Hết lượt');
  assert.equal(third.text, 'Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.');
  assert.equal(third.main, 'Chơi lại màn này');
  assert.equal(third.act, 'again');
  await page.click('#resMain');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.index), 1);
  assert.equal((await lose()).text, 'Còn 2 lượt. Màn này bắt đầu lại từ đầu.');
  assert.deepEqual(tab.errors, []);
});

test('losing focus or hiding the page pauses, and play never resumes by itself', { timeout: 60000 }, async () => {
  const { page } = tab;
  await page.click('[data-screen="result"] [data-act="quit"]');
  assert.equal(await screenOf(page), 'menu');
  await page.click('#continueBtn');
  await page.waitForFunction(() => window.SOLVANE.game.time > 0.5);

  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal(await screenOf(page), 'pause');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Chơi tiếp');
  const frozen = await page.evaluate(() => window.SOLVANE.game.time);
  await frames(page, 20);
  assert.equal(await page.evaluate(() => window.SOLVANE.game.time), frozen);
  await page.keyboard.press('Escape');
  assert.equal(await screenOf(page), null);
  await page.waitForFunction((t) => window.SOLVANE.game.time > t + 0.2, frozen);

  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.equal(await screenOf(page), 'pause');
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const held = await page.evaluate(() => window.SOLVANE.game.time);
  await frames(page, 20);
  assert.equal(await screenOf(page), 'pause');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.time), held);
  assert.deepEqual(tab.errors, []);
});
