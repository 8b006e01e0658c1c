// Medals and the gentle river in the page, on plain web hosting: a level's medal on its result
// screen and on the level grid in both languages; the gentle river chosen in the settings by
// pad and by keyboard, kept across a reload, and its games marked on the result screen, in
// the kept runs and held out of the day's table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, standIn } from './lib.mjs';

const home = setup();

const A = 0, B = 1, DOWN = 13, RIGHT = 15;

// A won result of level `i` worth `score` points after `seconds`, without playing it out.
const win = (page, i, score, seconds) => page.evaluate(([i, score, seconds]) => {
  const S = window.SOLVANE;
  S.play(i);
  Object.assign(S.game, { score, time: seconds, state: 'won' });
  S.finish();
}, [i, score, seconds]);

const medalShown = (page) => page.evaluate(() => {
  const line = document.querySelector('#resMedal'), m = line.querySelector('.medal');
  return line.hidden ? null : [m.dataset.medal, line.textContent];
});

const gridMedal = (page, i) => page.evaluate((i) => {
  const m = document.querySelector(`#grid [data-act="level"][data-v="${i}"] .medal`);
  return m ? [m.dataset.medal, m.textContent, m.title] : null;
}, i);

test('a level\'s medal shows on its result and on the grid in both languages, and only a better one is new', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const target = await page.evaluate(() => SV.level(0).target);
  const cases = [
    // [points, seconds, medal on the result, with "new"]
    [target, 500, ['bronze', 'Huy chương đồng Huy chương mới!']],
    [target * 1.5, 500, ['silver', 'Huy chương bạc Huy chương mới!']],
    [target, 500, ['bronze', 'Huy chương đồng']],
    [target * 1.6, 30, ['gold', 'Huy chương vàng Huy chương mới!']],   // silver points, gold with the time bonus
  ];
  for (const [points, seconds, shown] of cases) {
    await win(page, 0, points, seconds);
    assert.deepEqual(await medalShown(page), shown, `${points} in ${seconds} s`);
  }
  // A lost game earns none.
  await page.evaluate(() => { const S = window.SOLVANE; S.play(1); S.game.state = 'lost'; S.finish(); });
  assert.equal(await medalShown(page), null);

  await page.evaluate(() => window.SOLVANE.show('levels'));
  assert.deepEqual(await gridMedal(page, 0), ['gold', 'Vàng', 'Huy chương vàng']);
  assert.equal(await gridMedal(page, 1), null, 'a level not won has no medal');
  await page.evaluate(() => { window.SOLVANE.show('settings'); document.querySelector('#langBtn').click(); window.SOLVANE.show('levels'); });
  assert.deepEqual(await gridMedal(page, 0), ['gold', 'Gold', 'Gold medal']);
  await win(page, 0, target * 1.5, 500);
  assert.deepEqual(await medalShown(page), ['silver', 'Silver medal']);
  // The medal comes from the kept best, so it is there after a reload.
  await tab.reload();
  await page.evaluate(() => window.SOLVANE.show('levels'));
  assert.deepEqual(await gridMedal(page, 0), ['gold', 'Gold', 'Gold medal']);
  await tab.end();
});

test('the gentle river is chosen by pad and keyboard and kept, and its games are gentle, marked, and never counted for the day', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  const press = (b) => page.evaluate((b) => window.__press(b), b);
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e && e.dataset.act ? e.dataset.act + (e.dataset.v ? ':' + e.dataset.v : '') : null;
  });
  const pressed = () => page.$$eval('[data-act="gentle"]', (b) => b.map((e) => `${e.dataset.v}:${e.getAttribute('aria-pressed')}`));
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('solvane') || '{}').gentle);

  await page.evaluate(() => window.__plug(true));
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.deepEqual(await pressed(), ['off:true', 'on:false']);
  // Down from the text size row reaches the river's row; right and A choose the gentle river.
  await page.evaluate(() => document.querySelector('[data-v="text:normal"]').focus());
  await press(DOWN);
  assert.equal(await focused(), 'gentle:off');
  await press(RIGHT);
  assert.equal(await focused(), 'gentle:on');
  await press(A);
  assert.deepEqual(await pressed(), ['off:false', 'on:true']);
  assert.equal(await stored(), true);
  // The keyboard: Shift+Tab to the normal river and Enter; the click lets go of the focus, as
  // every button's does, and Tab walks back to the gentle river.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'gentle:off');
  await page.keyboard.press('Enter');
  assert.equal(await stored(), false);
  for (let k = 0; k < 40 && (await focused()) !== 'gentle:on'; k++) await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.equal(await stored(), true);

  await tab.reload();
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.deepEqual(await pressed(), ['off:false', 'on:true']);
  const target = await page.evaluate(() => SV.level(0).target);
  await win(page, 0, target, 500);
  const shown = await page.evaluate(() => ({
    gentle: window.SOLVANE.game.gentle, mode: window.SOLVANE.archive.last.claim.mode,
    line: document.querySelector('#resGentle').hidden ? null : document.querySelector('#resGentle').textContent,
  }));
  assert.deepEqual(shown, { gentle: true, mode: 'gentle', line: 'Sông hiền: ván này không lên bảng nào.' });
  // Kept as the level's best run, marked so on the best-results screen and in the watch title.
  await page.evaluate(() => window.SOLVANE.acts.best(0));
  assert.match(await page.textContent('#bestStats'), /Sông hiền/);
  assert.match(await page.textContent('#bestWins'), /Sông hiền/);
  await page.evaluate(() => window.SOLVANE.acts.watchBest(0));
  assert.match(await page.textContent('#watchTitle'), /· Sông hiền$/);
  await page.evaluate(() => window.SOLVANE.archive.leave());

  // The day's river on the gentle river: said before and after, and the day's table stays empty.
  await page.evaluate(() => window.SOLVANE.acts.daily());
  assert.equal(await page.textContent('#dailyGentle:not([hidden])'), 'Sông hiền đang bật: ván hôm nay sẽ không được tính.');
  await page.evaluate(() => {
    const S = window.SOLVANE;
    S.acts.dailyPlay();
    Object.assign(S.game, { score: 2000, state: 'won' });
    S.finish();
  });
  assert.equal(await page.textContent('#resText'), 'Ván sông hiền không được tính cho hôm nay.');
  assert.equal(await page.isVisible('#resShare'), false);
  assert.deepEqual(await page.evaluate(() => window.SOLVANE.archive.runs.days), {});
  await tab.end();
});
