// A gamepad of the standard mapping, through the real launcher: navigator.getGamepads is
// replaced before the page loads by one stand-in pad that the test plugs in, presses and
// pulls out; the pad plays a level and moves through every screen, mixed with the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataDir, setup, screenOf, shooter, unlike, standIn, cooled } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);

const A = 0, B = 1, LB = 4, RT = 7, START = 9, UP = 12, DOWN = 13, LEFT = 14, RIGHT = 15;

// A pressed on the menu's button for `act`, given the focus: the screen it opens.
async function fromMenu(page, act) {
  await page.evaluate((a) => document.querySelector(`[data-screen="menu"] [data-act="${a}"]`).focus(), act);
  await page.evaluate((b) => window.__press(b), A);
  return screenOf(page);
}

test('a pad plugged in at any time moves through every screen with a visible focus and plays a level, mixed with the keyboard', { timeout: 90000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  const press = (b) => page.evaluate((b) => window.__press(b), b);
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    return e && e !== document.body ? (e.dataset.act || e.id) + (e.dataset.v ? ':' + e.dataset.v : '') : null;
  });
  const cls = () => page.evaluate(() => document.documentElement.className);

  assert.doesNotMatch(await cls(), /\bpad\b/);
  await page.evaluate(() => window.__plug(true));
  assert.match(await cls(), /\bpad\b/);

  // The menu: the main button has the focus; down and up walk the list.
  assert.equal(await screenOf(page), 'menu');
  assert.equal(await focused(), 'continue');
  await press(DOWN);
  assert.equal(await focused(), 'levels');
  assert.match(await cls(), /\bpadfocus\b/);
  const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.equal(ring, 'solid', 'the focused button shows its ring');
  await press(UP);
  assert.equal(await focused(), 'continue');

  // Help, with the pad's own buttons listed; B goes back.
  // Past levels, the daily river and endless.
  for (let i = 0; i < 4; i++) await press(DOWN);
  assert.equal(await focused(), 'help');
  await press(A);
  assert.equal(await screenOf(page), 'help');
  assert.equal(await page.isVisible('[data-screen="help"] .byPad'), true);
  assert.equal(await page.isVisible('[data-screen="help"] .byMouse'), false);
  await press(B);
  assert.equal(await screenOf(page), 'menu');

  // Settings: a slider moves with left and right.
  assert.equal(await fromMenu(page, 'settings'), 'settings');
  await press(DOWN);
  assert.ok(await focused(), 'down gives a control of the settings the focus');
  await page.evaluate(() => document.querySelector('#music').focus());
  const music = await page.evaluate(() => window.SOLVANE.save().music);
  await press(RIGHT);
  assert.equal(await page.evaluate(() => window.SOLVANE.save().music), Math.min(1, music + 0.05));
  await press(B);
  assert.equal(await screenOf(page), 'menu');

  // Levels: the tabs and the grid by d-pad; A on a tab switches the night and keeps the focus.
  assert.equal(await fromMenu(page, 'levels'), 'levels');
  await press(DOWN);
  const first = await focused();
  assert.ok(first, 'down from nothing gives the first control the focus');
  await page.evaluate(() => document.querySelector('.tabs [data-v="1"]').focus());
  await press(A);
  assert.equal(await page.getAttribute('.tabs [data-v="1"]', 'aria-selected'), 'true');
  assert.equal(await focused(), 'tab:1');
  await press(LEFT);
  assert.equal(await focused(), 'tab:0');
  await press(A);
  await press(DOWN);
  assert.equal(await focused(), 'level:0', 'down from the tabs reaches the first open level');
  await press(A);
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  assert.equal(await screenOf(page), null);

  // Play: the stick aims by direction past its dead zone, either stick.
  await page.evaluate(() => window.__hold(null, [0.9, 0, 0, 0]));
  assert.ok(Math.abs((await shooter(page)).angle) < 1e-6, 'left stick right aims right');
  await page.evaluate(() => window.__hold(null, [0.2, 0.1, 0, -1]));
  assert.ok(Math.abs((await shooter(page)).angle + Math.PI / 2) < 1e-6, 'right stick up aims up, left in its dead zone');
  await page.evaluate(() => window.__hold(null, [0, 0, 0, 0]));
  await unlike(page);
  let s = await shooter(page);
  await press(B);
  assert.deepEqual([(await shooter(page)).cur, (await shooter(page)).next], [s.next, s.cur], 'B swaps');
  s = await shooter(page);
  await press(LB);
  assert.deepEqual([(await shooter(page)).cur, (await shooter(page)).next], [s.next, s.cur], 'a shoulder swaps');
  s = await shooter(page);
  await press(A);
  assert.equal((await shooter(page)).shots, s.shots + 1, 'A fires');
  await cooled(page);
  // Held on past the cooldown, the trigger could fire again: it must not.
  await page.evaluate(() => window.__hold(7));
  await cooled(page);
  await page.evaluate(() => window.__hold(7));
  await page.evaluate(() => window.__hold(null));
  assert.equal((await shooter(page)).shots, s.shots + 2, 'the right trigger fires once per pull');
  await page.keyboard.down(' ');
  await page.keyboard.up(' ');
  assert.equal((await shooter(page)).shots, s.shots + 3, 'the keyboard still fires');

  // Start pauses and resumes; B resumes too.
  await press(START);
  assert.equal(await screenOf(page), 'pause');
  await press(START);
  assert.equal(await screenOf(page), null);
  await press(START);
  await press(B);
  assert.equal(await screenOf(page), null);

  // The result screen: A takes its main button.
  await page.evaluate(() => { window.SOLVANE.game.state = 'lost'; window.SOLVANE.finish(); });
  assert.equal(await screenOf(page), 'result');
  await press(A);
  await page.waitForFunction(() => window.SOLVANE.game.state !== 'lost', null, { timeout: 20000 });
  assert.equal(await screenOf(page), null, 'A on the result retried the level');

  // Pulled out mid-game: its help list goes, and the keyboard plays on.
  await page.evaluate(() => window.__plug(false));
  assert.doesNotMatch(await cls(), /\bpad\b/);
  await press(START);
  assert.equal(await screenOf(page), null, 'an absent pad presses nothing');
  await page.keyboard.press('Escape');
  assert.equal(await screenOf(page), 'pause');
  await tab.end();
});

test('a pad reaches the workshop\'s lists and boxes with a visible focus and changes a list\'s choice', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  const press = (b) => page.evaluate((b) => window.__press(b), b);
  const focused = () => page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.dataset.ws));
  await page.evaluate(() => window.__plug(true));
  assert.equal(await fromMenu(page, 'workshop'), 'workshop');

  // The bar's list: reached by the d-pad from its neighbour, changed by A, left by right.
  await page.evaluate(() => document.querySelector('.wsBar [data-ws="new"]').focus());
  await press(RIGHT);
  assert.equal(await focused(), 'wsFrom');
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid', 'the list shows its ring');
  await press(A);
  assert.equal(await page.inputValue('#wsFrom'), '0');
  await press(A);
  assert.equal(await page.inputValue('#wsFrom'), '1');
  assert.deepEqual(await page.evaluate(() => window.SOLVANE.workshop().river.courses), await page.evaluate(() => SV.riverOfLevel(1).courses), 'the choice took effect');
  await press(RIGHT);
  assert.notEqual(await focused(), 'wsFrom');

  // The options: the name box and the lists down the rows; left and right change a list.
  await page.click('[data-ws="panel"][data-v="options"]');
  await page.evaluate(() => document.querySelector('#wsName').focus());
  const seen = ['wsName'];
  for (let i = 0; i < 3; i++) { await press(DOWN); seen.push(await focused()); }
  assert.deepEqual(seen, ['wsName', 'wsNight', 'wsPace', 'wsColors']);
  const colors = await page.evaluate(() => window.SOLVANE.workshop().river.colors);
  await press(RIGHT);
  assert.equal(await focused(), 'wsColors', 'left and right stay on a row\'s list');
  assert.equal(await page.evaluate(() => window.SOLVANE.workshop().river.colors), colors + 1);
  await press(LEFT);
  assert.equal(await page.evaluate(() => window.SOLVANE.workshop().river.colors), colors);
  await press(DOWN);
  assert.equal(await focused(), 'wsTarget');
  const target = await page.evaluate(() => window.SOLVANE.workshop().river.target);
  await press(RIGHT);
  assert.equal(await page.evaluate(() => window.SOLVANE.workshop().river.target), target + 100);
  await tab.end();
});

test('a pad reaches the world board\'s screen from the settings, opened on its name box, moves between its boxes and its button, and B goes back', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  const press = (b) => page.evaluate((b) => window.__press(b), b);
  const focused = () => page.evaluate(() => document.activeElement && (document.activeElement.dataset.act || document.activeElement.id));
  await page.evaluate(() => window.__plug(true));
  assert.equal(await fromMenu(page, 'settings'), 'settings');
  await page.evaluate(() => document.querySelector('#worldBtn').focus());
  await press(A);
  assert.equal(await screenOf(page), 'world');
  const seen = [await focused()];
  for (const b of [DOWN, UP, UP]) { await press(b); seen.push(await focused()); }
  assert.deepEqual(seen, ['worldName', 'worldJoin', 'worldName', 'worldAddress']);
  await press(DOWN);
  await press(DOWN);
  assert.equal(await focused(), 'worldJoin');
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid', 'the button shows its ring');
  await press(B);
  assert.equal(await screenOf(page), 'settings');
  await tab.end();
});
