// The first level's lesson through the real launcher: its prompt waits for the first shot and
// then the first swap, names the hands in use, is kept done in save.json and shown again on
// asking; a game plays the same with it as without. And the sign of a shot or a swap asked
// for before the game's "go".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataDir, readSave, setup, waitFor, playing, shooter, unlike, clientPoint, standIn } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);

// The prompt as shown: its step and its three lines, or null while hidden.
const prompt = (page) => page.evaluate(() => {
  const el = document.querySelector('#lesson');
  return el.hidden ? null : { step: el.dataset.step, lines: [...el.children].map((c) => c.textContent) };
});
const frames = (page, n = 6) => page.evaluate((k) => new Promise((done) => {
  const next = () => (k-- <= 0 ? done() : requestAnimationFrame(next));
  requestAnimationFrame(next);
}), n);
async function shownAs(page, step) {
  await page.waitForFunction((s) => !document.querySelector('#lesson').hidden && document.querySelector('#lesson').dataset.step === s,
    step, { timeout: 10000 });
  return prompt(page);
}
// Several frames of play with no prompt.
async function none(page, what) {
  for (let k = 0; k < 3; k++) {
    await frames(page);
    assert.equal(await prompt(page), null, what);
  }
}

test('the lesson shows on level 1 alone, waits for the first shot and then the first swap, and once done is kept done', { timeout: 120000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  assert.equal(await prompt(page), null, 'on the menu');

  await playing(page, 1);
  await none(page, 'on level 2');

  // Waits through the opening for the game's "go".
  await page.evaluate(() => window.SOLVANE.play(0));
  assert.equal(await page.evaluate(() => window.SOLVANE.game.state), 'intro');
  assert.equal(await prompt(page), null, 'during the opening');
  let got = await shownAs(page, 'shoot');
  assert.deepEqual(got.lines, ['Ngắm rồi bắn', 'Rê chuột để ngắm, bấm chuột trái để bắn.', 'Ba đèn cùng màu chạm nhau thì nổ.']);

  // Turning, waiting and a swap before the first shot leave it on its first step.
  await page.keyboard.down('ArrowLeft');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowLeft');
  await unlike(page);
  await page.keyboard.press('x');
  await page.waitForTimeout(700);
  got = await prompt(page);
  assert.equal(got.step, 'shoot');
  assert.equal(got.lines[1], 'Nhấn ← → để ngắm, Space để bắn.', 'named by the keys just used');

  // Off play it hides, and comes back with the game.
  await page.keyboard.press('p');
  await none(page, 'paused');
  await page.keyboard.press('p');
  await shownAs(page, 'shoot');

  await page.keyboard.press(' ');
  assert.equal((await shooter(page)).shots, 1);
  await unlike(page);
  got = await shownAs(page, 'swap');
  assert.deepEqual(got.lines, ['Đổi hai đèn', 'Nhấn X để đổi đèn đang cầm với đèn chờ.', 'Chọn đèn hợp chỗ hơn để bắn trước.']);
  // Two lanterns alike have nothing to swap: the step waits out of sight.
  await page.evaluate(() => { const s = window.SOLVANE.game.shooter; s.next = s.cur; });
  await none(page, 'with two lanterns alike');
  await unlike(page);
  await shownAs(page, 'swap');
  await page.waitForTimeout(700);
  assert.equal((await prompt(page)).step, 'swap', 'waits for the swap');
  assert.equal(readSave(dir), null, 'nothing is stored before the lesson is done');

  await page.keyboard.press('x');
  await none(page, 'after the swap');
  await waitFor(() => readSave(dir)?.lesson === true, { what: 'the lesson stored done' });

  // Never again: another game of level 1, and after a reload.
  await playing(page, 0);
  await none(page, 'on level 1 once done');
  await tab.reload();
  await playing(page, 0);
  await none(page, 'on level 1 after a reload');

  // How to play offers it again; until level 1 shows it, the button says so and does nothing.
  await page.evaluate(() => window.SOLVANE.show('help'));
  const button = () => page.evaluate(() => { const b = document.querySelector('#lessonBtn'); return [b.textContent, b.disabled]; });
  assert.deepEqual(await button(), ['Xem lại hướng dẫn ở màn 1', false]);
  await page.click('#lessonBtn');
  assert.deepEqual(await button(), ['Hướng dẫn sẽ hiện ở màn 1', true]);
  await waitFor(() => readSave(dir)?.lesson === false, { what: 'the lesson stored due' });
  await playing(page, 0);
  assert.equal((await shownAs(page, 'shoot')).step, 'shoot', 'from its first step again');
  await page.evaluate(() => window.SOLVANE.show('help'));
  assert.deepEqual(await button(), ['Hướng dẫn sẽ hiện ở màn 1', true]);
  await tab.end();
});

test('the lesson speaks of the hands in use: finger, mouse, keys or pad, in either language', { timeout: 120000 }, async () => {
  const touch = { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true };
  // [what, context options, page init, what the player does in the first step, its words]
  const cases = [
    ['a finger', touch, null, null, 'Đặt ngón tay lên sông, rê để ngắm, nhấc lên để bắn.'],
    ['the mouse after the keys', {}, null, async (page) => {
      await page.keyboard.press('ArrowRight');
      await page.mouse.move(300, 200);
      await page.mouse.move(320, 220);
    }, 'Rê chuột để ngắm, bấm chuột trái để bắn.'],
    ['a pad', {}, standIn, (page) => page.evaluate(() => window.__plug(true)), 'Gạt cần để ngắm, nhấn A để bắn.'],
    ['a pad in English', { locale: 'en-US' }, standIn, (page) => page.evaluate(() => window.__plug(true)),
      'Tilt a stick to aim, press A to shoot.'],
  ];
  for (const [what, options, init, act, words] of cases) {
    const tab = await home.open(options, { init: init && ((page) => page.addInitScript(init)) });
    const { page } = tab;
    await page.evaluate(() => { window.SOLVANE.save().lesson = false; });
    await playing(page, 0);
    await shownAs(page, 'shoot');
    if (act) await act(page);
    await frames(page);
    assert.equal((await prompt(page)).lines[1], words, what);
    await tab.end();
  }

  // The finger's second step, and the tap on the boat that ends it.
  const tab = await home.open(touch);
  const { page, context } = tab;
  await page.evaluate(() => { window.SOLVANE.save().lesson = false; });
  await playing(page, 0);
  await shownAs(page, 'shoot');
  const cdp = await context.newCDPSession(page);
  const boat = await page.evaluate(() => ({ x: window.SOLVANE.game.shooter.x, y: window.SOLVANE.game.shooter.y }));
  const touchAt = async (type, x, y) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ id: 1, ...(await clientPoint(page, x, y)) }] });
  await touchAt('touchStart', boat.x + 250, boat.y - 200);
  await touchAt('touchEnd');
  assert.equal((await shooter(page)).shots, 1);
  await unlike(page);
  assert.equal((await shownAs(page, 'swap')).lines[1], 'Chạm vào thuyền để đổi đèn đang cầm với đèn chờ.');
  await page.waitForTimeout(300);
  await touchAt('touchStart', boat.x, boat.y + 10);
  await touchAt('touchEnd');
  await none(page, 'after the tap on the boat');
  await waitFor(() => readSave(dir)?.lesson === true, { what: 'the lesson stored done' });
  await tab.end();
});

test('a game of level 1 plays the same with the lesson shown as without it', { timeout: 180000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  // One seed for both games, and the same automatic player, run to the end.
  const game = async (due) => {
    await page.evaluate((d) => {
      const S = window.SOLVANE;
      S.save().lesson = d ? false : true;
      const random = Math.random;
      Math.random = () => 0.3125;
      try { S.play(0); } finally { Math.random = random; }
      window.__ff(12, 0.8, 11);
    }, due);
    if (due) await shownAs(page, 'shoot');
    else await none(page, 'with the lesson done');
    await page.waitForFunction(() => ['won', 'lost'].includes(window.SOLVANE.game.state), null, { timeout: 120000 });
    return page.evaluate(() => {
      const g = window.SOLVANE.game;
      return { seed: g.seed, state: g.state, score: g.score, nhip: g.ended.nhip, log: JSON.stringify(g.nhatKy) };
    });
  };
  const shown = await game(true);
  assert.ok(shown.log.length > 100, 'the player fired and swapped');
  assert.equal(await page.evaluate(() => window.SOLVANE.save().lesson), true, 'the automatic player\'s swap ended the lesson');
  assert.deepEqual(await game(false), shown);
  await tab.end();
});

// ---------------------------------------------------------------------------------------
// Before the game's "go"

// Every event sound the shell asks for, by type: hooked at the end of the module that
// publishes `SV`, which runs before the shell's.
async function hearSounds(page) {
  await page.route('**/js/publish.js', async (route) => {
    const res = await route.fetch();
    const hook = '\nSV.Sound.prototype.event = (function (f) { return function (type, d) {'
      + ' (window.__heard = window.__heard || []).push(type); return f.call(this, type, d); }; })(SV.Sound.prototype.event);\n';
    await route.fulfill({ response: res, body: (await res.text()) + hook });
  });
}

test('a shot or a swap before the game\'s "go" gives a sound and a word at the boat, and fires nothing', { timeout: 120000 }, async () => {
  const tab = await home.open({}, { init: hearSounds });
  const { page } = tab;
  const signs = () => page.evaluate(() => {
    const fx = window.SOLVANE.view.effects, g = window.SOLVANE.game;
    return {
      state: g.state,
      shots: g.stats.shots,
      words: fx.texts.filter((e) => e.s === SV.t('Sớm quá! Chờ hiệu lệnh')).map((e) => [e.x, e.y]),
      rings: fx.rings.map((e) => [e.x, e.y]),
      sounds: (window.__heard || []).filter((s) => s === 'early').length,
    };
  });
  // [the hand, what it does]
  const cases = [
    ['Space', (page) => page.keyboard.press(' ')],
    ['X', (page) => page.keyboard.press('x')],
    ['a left click', (page) => page.mouse.click(700, 250)],
    ['a right click', (page) => page.mouse.click(700, 250, { button: 'right' })],
  ];
  for (const [what, act] of cases) {
    await page.evaluate(() => { window.SOLVANE.play(1); window.__heard = []; });
    const boat = await page.evaluate(() => [window.SOLVANE.game.shooter.x, window.SOLVANE.game.shooter.y]);
    await act(page);
    let got = await signs();
    assert.equal(got.state, 'intro', what);
    assert.equal(got.shots, 0, what);
    assert.deepEqual(got.words, [[boat[0], boat[1] - 80]], what);
    assert.deepEqual(got.rings, [boat], what);
    assert.equal(got.sounds, 1, what);
    // Pressed again at once: the sign is still showing and is not stacked.
    await act(page);
    got = await signs();
    assert.equal(got.words.length, 1, `${what} twice`);
    assert.equal(got.sounds, 1, `${what} twice`);
    await page.waitForTimeout(600);
  }
  // Once the game has begun a shot fires, and one refused for the boat's reload says nothing.
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play'
    && !window.SOLVANE.view.effects.texts.some((e) => e.s === SV.t('Sớm quá! Chờ hiệu lệnh')), null, { timeout: 20000 });
  const before = (await signs()).sounds;
  await page.keyboard.press(' ');
  await page.keyboard.press(' ');
  let got = await signs();
  assert.equal(got.shots, 1);
  assert.deepEqual([got.words, got.sounds], [[], before]);

  // A drawn river's game, started from the workshop once the menu's game has played, says it too.
  await page.evaluate(() => {
    window.SOLVANE.pause();
    document.querySelector('[data-screen="pause"] [data-act="quit"]').click();
    document.querySelector('[data-act="workshop"]').click();
    window.SOLVANE.workshop().set(SV.riverOfLevel(4), null);
    document.querySelector('.wsBar [data-ws="play"]').click();
  });
  await page.keyboard.press(' ');
  got = await signs();
  assert.deepEqual([got.state, got.words.length], ['intro', 1], 'in a drawn river');

  // In English the word is English (past the half second that holds a second sign back).
  await page.waitForTimeout(600);
  await page.evaluate(() => { window.SOLVANE.show('settings'); document.querySelector('#langBtn').click(); window.SOLVANE.play(1); });
  await page.keyboard.press(' ');
  const word = await page.evaluate(() => window.SOLVANE.view.effects.texts.map((e) => e.s));
  assert.ok(word.includes('Too early! Wait for Go'), word.join(' | '));
  await tab.end();
});
