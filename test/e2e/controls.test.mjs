// The player's hands, through the real launcher: the keyboard rules on every screen and a
// touch screen emulated with several fingers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataDir, readSave, setup, screenOf, waitScreen, playing, shooter, unlike, clientPoint, cooled, standIn } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);

// Records every volume change the shell asks of the sound engine: hooked at the end of the
// module that publishes `SV`, which runs before the shell's.
async function watchVolumes(page) {
  await page.route('**/js/publish.js', async (route) => {
    const res = await route.fetch();
    const hook = '\nSV.Sound.prototype.setVolumes = (function (f) { return function (m, s) {'
      + ' (window.__vol = window.__vol || []).push([m, s]); return f.call(this, m, s); }; })(SV.Sound.prototype.setVolumes);\n';
    await route.fulfill({ response: res, body: (await res.text()) + hook });
  });
}

test('the keyboard fires, swaps and turns only in play, and Space and X ignore auto-repeat', { timeout: 90000 }, async () => {
  const tab = await home.open({}, { init: watchVolumes });
  const { page } = tab;
  // Level 2: on level 1 the first swap ends the lesson, which stores the record.
  await playing(page, 1);

  const s0 = await shooter(page);
  await page.keyboard.down(' ');
  assert.equal((await shooter(page)).shots, s0.shots + 1);
  await cooled(page);
  await page.keyboard.down(' '); // auto-repeat of the held key
  assert.equal((await shooter(page)).shots, s0.shots + 1);
  await page.keyboard.up(' ');

  await unlike(page);
  const s1 = await shooter(page);
  await page.keyboard.down('x');
  const s2 = await shooter(page);
  assert.deepEqual([s2.cur, s2.next], [s1.next, s1.cur]);
  await page.keyboard.down('x');
  assert.deepEqual([(await shooter(page)).cur], [s2.cur]);
  await page.keyboard.up('x');

  // Both arrows held turn the boat clockwise at 2.1 rad/s of rule time.
  const sample = () => page.evaluate(() => [window.SOLVANE.game.shooter.angle, window.SOLVANE.game.time]);
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(100);
  const before = await sample();
  await page.waitForTimeout(300);
  const later = await sample();
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.up('ArrowRight');
  const rate = (later[0] - before[0]) / (later[1] - before[1]);
  assert.ok(Math.abs(rate - 2.1) < 1e-6, `turned at ${rate} rad/s`);

  // Ctrl and Meta leave the key to the browser.
  await page.keyboard.press('Control+f');
  await page.keyboard.press('Meta+p');
  assert.equal(await screenOf(page), null);
  assert.equal(await page.evaluate(() => !!document.fullscreenElement), false);

  // M mutes and unmutes without storing anything.
  await page.keyboard.press('m');
  await page.keyboard.press('M');
  const vol = await page.evaluate(() => window.__vol.slice(-2));
  assert.deepEqual(vol, [[0, 0], [0.6, 0.8]]);
  assert.equal(readSave(dir), null);

  // Off play, Space keeps its meaning on the focused button and fires nothing.
  await page.keyboard.press('p');
  assert.equal(await screenOf(page), 'pause');
  const shots = (await shooter(page)).shots;
  await page.keyboard.press(' ');
  assert.equal(await screenOf(page), null, 'Space pressed the focused "Chơi tiếp"');
  assert.equal((await shooter(page)).shots, shots);
  await tab.end();
});

test('P and Escape move between the screens as the screen flow says', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const press = async (key) => { await page.keyboard.press(key); return screenOf(page); };
  const click = async (sel) => { await page.click(sel); return screenOf(page); };

  assert.equal(await press('Escape'), 'menu');
  assert.equal(await press('p'), 'menu');
  assert.equal(await click('[data-screen="menu"] [data-act="levels"]'), 'levels');
  assert.equal(await press('Escape'), 'menu');
  assert.equal(await click('[data-screen="menu"] [data-act="help"]'), 'help');
  assert.equal(await press('P'), 'menu');
  assert.equal(await click('[data-screen="menu"] [data-act="settings"]'), 'settings');
  assert.equal(await press('Escape'), 'menu');

  await playing(page, 3);
  assert.equal(await press('p'), 'pause');
  assert.equal(await press('p'), null);
  assert.equal(await press('Escape'), 'pause');
  assert.equal(await click('[data-screen="pause"] [data-act="help"]'), 'help');
  assert.equal(await press('Escape'), 'pause');
  assert.equal(await click('[data-screen="pause"] [data-act="settings"]'), 'settings');
  assert.equal(await click('[data-screen="settings"] [data-act="back"]'), 'pause');
  assert.equal(await press('Escape'), null);

  // In the countdown after a loss P does nothing, and the result follows: the river run out
  // at once, the countdown left to the frame loop.
  await page.evaluate(() => window.__step(null));
  assert.equal(await press('p'), null);
  await waitScreen(page, 'result', 10000);
  assert.equal(await press('Escape'), 'result');
  assert.equal(await press('p'), 'result');
  await tab.end();
});

test('a screen opened from another goes back to it past the screens opened from it in turn, by key, button and pad alike', { timeout: 90000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  const B = 1, START = 9;
  await page.evaluate(() => window.__plug(true));
  const press = async (key) => { await page.keyboard.press(key); return screenOf(page); };
  const click = async (sel) => { await page.click(sel); return screenOf(page); };
  const pad = async (b) => { await page.evaluate((b) => window.__press(b), b); return screenOf(page); };

  await playing(page, 3);
  assert.equal(await press('p'), 'pause');
  assert.equal(await click('[data-screen="pause"] [data-act="settings"]'), 'settings');
  // The world board's screen, its name box focused: Escape there is still the way back.
  assert.equal(await click('[data-screen="settings"] [data-act="world"]'), 'world');
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'INPUT');
  assert.equal(await press('Escape'), 'settings');
  // The language changed and changed back redraws the settings, which still lead to the pause.
  assert.equal(await click('#langBtn'), 'settings');
  assert.equal(await click('#langBtn'), 'settings');
  assert.equal(await click('[data-screen="settings"] [data-act="world"]'), 'world');
  assert.equal(await pad(B), 'settings');
  assert.equal(await pad(B), 'pause');
  assert.equal(await click('[data-screen="pause"] [data-act="help"]'), 'help');
  assert.equal(await pad(B), 'pause');
  assert.equal(await pad(START), null);
  assert.equal(await page.evaluate(() => window.SOLVANE.game.state), 'play');

  // The same screens opened from the menu lead back to the menu.
  assert.equal(await press('p'), 'pause');
  assert.equal(await click('[data-screen="pause"] [data-act="quit"]'), 'menu');
  assert.equal(await click('[data-screen="menu"] [data-act="settings"]'), 'settings');
  assert.equal(await click('[data-screen="settings"] [data-act="world"]'), 'world');
  assert.equal(await click('[data-screen="world"] [data-act="back"]'), 'settings');
  assert.equal(await pad(B), 'menu');
  assert.equal(await click('[data-screen="menu"] [data-act="help"]'), 'help');
  assert.equal(await pad(B), 'menu');
  await tab.end();
});

test('F toggles full screen through the launcher\'s bootstrap', { timeout: 30000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await page.keyboard.press('f');
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 });
  await page.keyboard.press('F');
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 });
  await tab.end();
});

test('on a touch screen one finger aims and fires on lift, the boat swaps, and dragging back cancels', { timeout: 90000 }, async () => {
  const tab = await home.open({ viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
  const { page, context } = tab;
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('touch')), true);
  await playing(page, 0);
  const cdp = await context.newCDPSession(page);
  const boat = await page.evaluate(() => ({ x: window.SOLVANE.game.shooter.x, y: window.SOLVANE.game.shooter.y }));
  const touch = async (type, points) => {
    const list = [];
    for (const [id, x, y] of points) list.push({ id, ...(await clientPoint(page, x, y)) });
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: list });
  };
  const cool = () => cooled(page);
  const towards = (x, y) => Math.atan2(y - boat.y, x - boat.x);
  const near = (a, b) => Math.abs(a - b) < 0.01;

  // Aim with the finger down, follow its drag, fire when it lifts.
  const s0 = await shooter(page);
  await touch('touchStart', [[0, boat.x + 300, boat.y - 200]]);
  let s = await shooter(page);
  assert.ok(near(s.angle, towards(boat.x + 300, boat.y - 200)));
  assert.equal(s.shots, s0.shots);
  await touch('touchMove', [[0, boat.x - 250, boat.y - 150]]);
  assert.ok(near((await shooter(page)).angle, towards(boat.x - 250, boat.y - 150)));
  await touch('touchEnd', []);
  assert.equal((await shooter(page)).shots, s0.shots + 1);
  await cool();

  // A finger on the boat swaps at once and fires nothing when lifted.
  await unlike(page);
  const s1 = await shooter(page);
  await touch('touchStart', [[1, boat.x + 20, boat.y + 10]]);
  s = await shooter(page);
  assert.deepEqual([s.cur, s.next], [s1.next, s1.cur]);
  await touch('touchEnd', []);
  assert.equal((await shooter(page)).shots, s1.shots);
  await cool();

  // Dragged back onto the boat and lifted: no shot.
  await touch('touchStart', [[2, boat.x + 200, boat.y - 200]]);
  await touch('touchMove', [[2, boat.x + 30, boat.y - 30]]);
  await touch('touchEnd', []);
  assert.equal((await shooter(page)).shots, s1.shots);
  await cool();

  // A second finger on the boat while the first aims neither swaps nor aims; the first still fires.
  await unlike(page);
  const s2 = await shooter(page);
  await touch('touchStart', [[3, boat.x - 300, boat.y - 100]]);
  await touch('touchStart', [[3, boat.x - 300, boat.y - 100], [4, boat.x, boat.y]]);
  s = await shooter(page);
  assert.deepEqual([s.cur, s.next], [s2.cur, s2.next]);
  assert.ok(near(s.angle, towards(boat.x - 300, boat.y - 100)));
  // The touch list names the fingers still down: this lifts the second one only.
  await touch('touchMove', [[3, boat.x - 300, boat.y - 100]]);
  assert.equal((await shooter(page)).shots, s2.shots);
  await touch('touchEnd', []);
  assert.equal((await shooter(page)).shots, s2.shots + 1);

  // The launcher is an app shell here: the privacy button shows on a touch device.
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.equal(await page.isVisible('#privacyBtn'), true);
  assert.equal(await page.isVisible('#remindBtn'), false);
  await tab.end();
});
