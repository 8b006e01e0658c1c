// The result screens that need no launcher, on plain web hosting: endless mode's one life and
// record, the first win of a night's last level, and the last level of all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, screenOf, quickWin, playOut } from './lib.mjs';

const home = setup();

test('endless mode keeps one life and a record; after the last level the grid opens over an attract game', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await page.click('[data-screen="menu"] [data-act="endless"]');
  const g = await page.evaluate(() => ({ endless: window.SOLVANE.game.endless, target: window.SOLVANE.game.target, index: window.SOLVANE.game.level.index }));
  assert.deepEqual([g.endless, g.target], [true, 1800]);
  assert.ok(g.index >= 0 && g.index < 10, 'a level of the first night');
  assert.equal(await page.isVisible('#river'), false);
  await playOut(page, null);
  assert.equal(await page.textContent('#resTitle'), 'Đèn đã trôi hết');
  assert.equal(await page.textContent('#resText'), 'Bạn trụ được tới con nước thứ 1.');
  assert.deepEqual(await page.$$eval('#resStats dt', (d) => d.map((e) => e.textContent)), ['Điểm', 'Kỷ lục', 'Đèn đã nổ', 'Dây chuyền dài nhất']);
  assert.equal(await page.textContent('#resMain'), 'Chơi lại');

  // A better score is a record; the same score again is not.
  const over = (score) => page.evaluate((s) => {
    const S = window.SOLVANE;
    S.play(3, true);
    S.game.score = s;
    S.game.state = 'lost';
    S.finish();
    return document.querySelector('#resTitle').textContent;
  }, score);
  assert.equal(await over(900), 'Kỷ lục mới');
  assert.equal(await over(900), 'Đèn đã trôi hết');
  assert.equal(await page.evaluate(() => [window.SOLVANE.save().endless, window.SOLVANE.save().high].join()), '900,0');

  // The first win of a night's last level opens the next night; a second win says nothing.
  await page.evaluate(() => { window.SOLVANE.save().unlocked = 40; });
  await quickWin(page, 9);
  assert.equal(await page.textContent('#resText'), 'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.');
  await quickWin(page, 9);
  assert.equal(await page.textContent('#resText'), '');
  await quickWin(page, 39);
  assert.equal(await page.textContent('#resTitle'), 'Sông đã yên');
  assert.equal(await page.textContent('#resMain'), 'Chọn màn khác');
  await page.click('#resMain');
  assert.equal(await screenOf(page), 'levels');
  assert.equal(await page.evaluate(() => window.SOLVANE.game.level.start), 0.55);
  assert.equal(await page.getAttribute('.tabs [data-v="0"]', 'aria-selected'), 'true');
  await tab.end();
});
