// The table of the buttons' acts on the game's own page in headless Chromium: each screen's
// module hands in its own, and a start whose tables would give a name twice, or leave a
// button with no act, stops with a clear error (one module served altered for each case).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, serve } from '../lib/browser.mjs';

let site, browser;
before(async () => { site = await serve(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// The page with `file` (below game/js/) served with `from` replaced by `to`; its uncaught errors.
async function start(file, from, to) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (file) {
    await page.route(`**/game/js/${file}`, async (route) => {
      const res = await route.fetch();
      const text = await res.text();
      assert.ok(text.includes(from), `${file} holds ${from}`);
      await route.fulfill({ response: res, body: text.replace(from, to) });
    });
  }
  await page.goto(`${site.url}/game/index.html`);
  return { page, errors, close: () => context.close() };
}

test('the page starts with every button naming an act, and its screens\' shared acts work from both', async () => {
  const { page, errors, close } = await start();
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  const screen = () => page.evaluate(() => [...document.querySelectorAll('.screen')].find((e) => !e.hidden)?.dataset.screen ?? null);
  // How to play from the menu and from the pause screen; the way home from the pause and the result.
  await page.click('[data-screen="menu"] [data-act="help"]');
  assert.equal(await screen(), 'help');
  await page.click('[data-screen="help"] [data-act="back"]');
  await page.evaluate(() => { window.SOLVANE.play(2); window.SOLVANE.game.state = 'play'; window.SOLVANE.pause(); });
  await page.click('[data-screen="pause"] [data-act="help"]');
  await page.click('[data-screen="help"] [data-act="back"]');
  assert.equal(await screen(), 'pause');
  await page.click('[data-screen="pause"] [data-act="quit"]');
  assert.equal(await screen(), 'menu');
  await page.evaluate(() => { const S = window.SOLVANE; S.play(2); S.game.state = 'lost'; S.finish(); });
  await page.click('[data-screen="result"] [data-act="quit"]');
  assert.equal(await screen(), 'menu');
  assert.deepEqual(errors, []);
  await close();
});

test('each screen wires its own controls: a hovered level has its scene baked ahead, a slider sets its volume, the menu names the maker', async () => {
  const { page, errors, close } = await start();
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  await page.evaluate(() => { window.SOLVANE.save().unlocked = 5; });
  await page.click('[data-screen="menu"] [data-act="levels"]');
  // The scenes being baked ahead or baked already, by key (a level's index, 'd' by night).
  const baking = () => page.evaluate(() => {
    const v = window.SOLVANE.view;
    return [...v.jobs.filter(Boolean).map((j) => j.key), ...v.scenes.keys()];
  });
  await page.hover('#grid button[data-v="2"]');
  assert.ok((await baking()).some((k) => /^2d?$/.test(k)), `level 3 baked ahead: ${await baking()}`);
  await page.focus('#grid button[data-v="3"]');
  assert.ok((await baking()).some((k) => /^3d?$/.test(k)), `level 4 baked ahead: ${await baking()}`);
  await page.click('[data-screen="levels"] [data-act="back"]');
  assert.equal(await page.textContent('#makerHost'), 'solvane.example');
  await page.click('[data-screen="menu"] [data-act="settings"]');
  await page.$eval('#sfx', (e) => { e.value = '0.25'; e.dispatchEvent(new Event('input', { bubbles: true })); });
  assert.equal(await page.evaluate(() => window.SOLVANE.save().sfx), 0.25);
  // Plain hosting: no shell to send reminders, no app's privacy choices.
  assert.deepEqual(await page.evaluate(() => ['#remindBtn', '#privacyBtn'].map((s) => document.querySelector(s).hidden)), [true, true]);
  assert.deepEqual(errors, []);
  await close();
});

const BROKEN = [
  ['a screen giving an act another screen gave', 'screens/elsewhere.js', 'here() {', 'quit() {}, here() {', 'act quit is in the table twice'],
  ['a screen giving an act of no one screen', 'screens/menu.js', 'continue() {', 'back() {}, continue() {', 'act back is in the table twice'],
  ['a button whose act nothing gives', 'screens/menu.js', '<nav>', '<nav><button type="button" data-act="nowhere"></button>', 'buttons whose act is in no table: nowhere'],
];

for (const [what, file, from, to, said] of BROKEN) {
  test(`${what} stops the start, saying which`, async () => {
    const { page, errors, close } = await start(file, from, to);
    if (!errors.length) await page.waitForEvent('pageerror');
    assert.deepEqual(errors, [said]);
    assert.equal(await page.evaluate(() => window.SOLVANE), undefined);
    await close();
  });
}
