// The player's own language and presentation choices, through the real launcher: what the
// first run speaks under three browser locales, the record's language winning over the
// browser's, and the settings' four choices stored in save.json and back at the next load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataDir, readSave, setup, waitFor } from './lib.mjs';

const dir = dataDir();
const home = setup(dir);

const lang = (page) => page.evaluate(() => [document.documentElement.lang, document.querySelector('#continueBtn').textContent].join());

test('a first run speaks English unless the browser puts Vietnamese first, the page never offers translation, and a chosen language wins', { timeout: 60000 }, async () => {
  const cases = [
    ['vi-VN', 'vi,Chơi'],
    ['en-GB', 'en,Play'],
    ['fr-FR', 'en,Play'],
  ];
  for (const [locale, want] of cases) {
    const tab = await home.open({ locale });
    assert.equal(await lang(tab.page), want, locale);
    assert.equal(await tab.page.evaluate(() => [document.documentElement.getAttribute('translate'),
      document.querySelector('meta[name="google"]').content].join()), 'no,notranslate');
    await tab.end();
  }
  assert.equal(readSave(dir)?.lang, undefined, 'no language is stored until the player picks one');

  // Picked under an English browser, Vietnamese stays.
  const tab = await home.open({ locale: 'en-US' });
  await tab.page.click('[data-screen="menu"] [data-act="settings"]');
  await tab.page.click('#langBtn');
  await waitFor(() => readSave(dir)?.lang === 'vi', { what: 'lang in save.json' });
  await tab.reload();
  assert.equal(await lang(tab.page), 'vi,Chơi');
  await tab.end();
});

test('the four presentation choices are stored on each click and come back at the next load; motion follows the system by default', { timeout: 60000 }, async () => {
  const tab = await home.open({ reducedMotion: 'reduce' });
  const { page } = tab;
  const state = () => page.evaluate(() => {
    const S = window.SOLVANE, v = S.view, root = document.documentElement;
    const pressed = [...document.querySelectorAll('[data-act="choose"][aria-pressed="true"]')].map((b) => b.dataset.v);
    return { palette: SV.palette, long: v.aimLong, calm: v.calm, big: root.classList.contains('bigtext'), board: v.big, pressed };
  });
  await page.click('[data-screen="menu"] [data-act="settings"]');
  assert.deepEqual(await state(), { palette: 'classic', long: false, calm: true, big: false, board: 1,
    pressed: ['palette:classic', 'aim:short', 'motion:system', 'text:normal'] });

  for (const v of ['palette:clear', 'aim:long', 'motion:full', 'text:large']) {
    await page.click(`[data-v="${v}"]`);
    const [k, value] = v.split(':');
    await waitFor(() => readSave(dir)?.[k] === value, { what: `${v} in save.json` });
  }
  assert.deepEqual(await state(), { palette: 'clear', long: true, calm: false, big: true, board: 1.2,
    pressed: ['palette:clear', 'aim:long', 'motion:full', 'text:large'] });
  await page.click('[data-v="motion:reduced"]');
  await waitFor(() => readSave(dir)?.motion === 'reduced', { what: 'motion in save.json' });

  await tab.reload();
  await page.evaluate(() => window.SOLVANE.show('settings'));
  assert.deepEqual(await state(), { palette: 'clear', long: true, calm: true, big: true, board: 1.2,
    pressed: ['palette:clear', 'aim:long', 'motion:reduced', 'text:large'] });
  // The help's firefly line says what the power adds to the long guide.
  assert.match(await page.textContent('#powers li:nth-child(3) small'), /đường ngắm vàng/);
  await tab.end();
});

test('at normal text size no text of the level grid is under 13 px at 1280×720, large makes it a fifth larger, and locked levels carry a lock', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const sizes = () => page.evaluate(() => {
    window.SOLVANE.show('levels');
    const px = [];
    for (const el of document.querySelectorAll('#grid *, #grid button')) {
      if ([...el.childNodes].some((n) => n.nodeType === 3 && n.data.trim())) px.push(parseFloat(getComputedStyle(el).fontSize));
    }
    const locks = [...document.querySelectorAll('#grid button')].map((b) => b.disabled === !!b.querySelector('.lock'));
    return { min: Math.min(...px), locks };
  });
  await page.evaluate(() => document.querySelector('[data-v="text:normal"]').click());
  const normal = await sizes();
  assert.ok(normal.min >= 13, `smallest grid text ${normal.min} px`);
  assert.ok(normal.locks.every(Boolean), 'a lock on every locked level and no other');
  await page.evaluate(() => document.querySelector('[data-v="text:large"]').click());
  const large = await sizes();
  assert.ok(Math.abs(large.min / normal.min - 1.2) < 0.01, `large ${large.min} against ${normal.min}`);
  await page.evaluate(() => document.querySelector('[data-v="text:normal"]').click());
  await tab.end();
});
