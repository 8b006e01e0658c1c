// The page around the board, through the real launcher: the language switch, the layout on
// the window sizes of the layout table, and what comes back from save.json at each load,
// damaged fields included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { dataDir, readSave, setup, waitFor, screenOf } from './lib.mjs';

// The save endpoint, as each write names it with the revision it is based on (?base=...).
const SAVE = /\/save(\?.*)?$/;

const dir = dataDir();
const home = setup(dir);

// Every text node of the body and every accessibility label, in document order; the level
// grid is left out, since it takes the language at its next rebuild.
const texts = (page) => page.evaluate(() => {
  const out = [];
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) if (!n.parentElement.closest('#grid')) out.push(n.nodeValue);
  for (const e of document.querySelectorAll('[aria-label]')) out.push(`@${e.getAttribute('aria-label')}`);
  return out;
});

test('switching to English and back restores every static text and stores the choice', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  // The settings' own buttons are written when the screen first shows.
  await page.evaluate(() => { window.SOLVANE.show('settings'); window.SOLVANE.show('menu'); });
  const original = await texts(page);

  await page.click('[data-screen="menu"] [data-act="settings"]');
  assert.equal(await page.textContent('#langBtn'), 'English');
  await page.click('#langBtn');
  assert.equal(await screenOf(page), 'settings');
  assert.equal(await page.textContent('#langBtn'), 'Tiếng Việt');
  assert.equal(await page.evaluate(() => [document.title, document.documentElement.lang].join()), 'Velmora,en');
  assert.equal(await page.textContent('[data-screen="settings"] h2'), 'Settings');
  assert.equal(await page.getAttribute('#pauseBtn', 'aria-label'), 'Paused');
  assert.equal(await page.textContent('#powers li:first-child'), 'Still waterThe river slows down');
  await waitFor(() => readSave(dir)?.lang === 'en', { what: 'lang in save.json' });

  await page.click('[data-screen="settings"] [data-act="back"]');
  assert.equal(await page.textContent('#continueBtn'), 'Play');
  assert.equal(await page.textContent('[data-screen="menu"] h1'), 'Velmora');
  assert.equal(await page.isVisible('.menu .sub'), false);
  await page.click('[data-screen="menu"] [data-act="levels"]');
  assert.equal(await page.textContent('#grid .cell:first-child [data-act="level"] small'), 'Not cleared yet');
  assert.match(await page.textContent('#grid .cell:first-child [data-act="level"]'), /^1\. Little Landing/);
  assert.equal(await page.textContent('#grid .cell:nth-child(2) [data-act="level"] small'), 'Locked');

  await page.keyboard.press('Escape');
  await page.click('[data-screen="menu"] [data-act="settings"]');
  await page.click('#langBtn');
  await page.keyboard.press('Escape');
  assert.deepEqual(await texts(page), original);
  assert.equal(await page.evaluate(() => [document.title, document.documentElement.lang].join()), 'Solvane,vi');
  assert.equal(await page.isVisible('.menu .sub'), true);

  // The choice comes back at the next load.
  await page.click('[data-screen="menu"] [data-act="settings"]');
  await page.click('#langBtn');
  await waitFor(() => readSave(dir)?.lang === 'en', { what: 'lang in save.json' });
  await tab.reload();
  assert.equal(await page.textContent('#continueBtn'), 'Play');
  await tab.end();
});

test('every input of a volume slider stores the record', { timeout: 30000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  await page.evaluate(() => window.SOLVANE.show('settings'));
  await page.focus('#music');
  await page.keyboard.press('ArrowLeft');
  await waitFor(() => readSave(dir)?.music === 0.55, { what: 'music 0.55 in save.json' });
  await page.keyboard.press('ArrowLeft');
  await waitFor(() => readSave(dir)?.music === 0.5, { what: 'music 0.5 in save.json' });
  await page.focus('#sfx');
  await page.keyboard.press('ArrowRight');
  await waitFor(() => readSave(dir)?.sfx === 0.85, { what: 'sfx 0.85 in save.json' });
  assert.equal(await page.evaluate(() => window.SOLVANE.save().music), 0.5);
  await tab.end();
});

test('what save.json holds at load: defaults when broken, old layouts migrated, odd text kept', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const load = async (text) => {
    writeFileSync(path.join(dir, 'save.json'), text);
    await tab.reload();
    return page.evaluate(() => ({ rec: JSON.parse(JSON.stringify(window.SOLVANE.save())), main: document.querySelector('#continueBtn').textContent }));
  };

  // With no backup beside it (one beside it takes its place: profiles.test.mjs).
  rmSync(path.join(dir, 'save.json.bak'), { force: true });
  const broken = await load('{"unlocked": 7, "best": {');
  assert.deepEqual(broken.rec, { unlocked: 1, best: {}, high: 0, endless: 0, music: 0.6, sfx: 0.8,
    palette: 'classic', aim: 'short', motion: 'system', text: 'normal', nights: 4 });
  assert.equal(broken.main, 'Chơi');

  const cases = [
    [{ unlocked: 14, best: { 0: 900, 12: 3000 } }, 24, { 0: 900, 22: 3000 }, 'Chơi tiếp màn 2'],
    [{ unlocked: 11, best: {} }, 11, {}, 'Chơi tiếp màn 1'],
    [{ unlocked: 20, best: { 19: 6000 } }, 31, { 29: 6000 }, 'Chơi tiếp màn 1'],
    [{ unlocked: 9, best: { 3: 10 } }, 9, { 3: 10 }, 'Chơi tiếp màn 1'],
    [{ unlocked: 14, best: { 12: 5 }, nights: 4 }, 14, { 12: 5 }, 'Chơi tiếp màn 1'],
  ];
  for (const [stored, unlocked, best, main] of cases) {
    const got = await load(JSON.stringify(stored));
    assert.equal(got.rec.unlocked, unlocked, JSON.stringify(stored));
    assert.deepEqual(got.rec.best, best, JSON.stringify(stored));
    assert.equal(got.rec.nights, 4);
    assert.equal(got.main, main);
  }

  const odd = '{"nights":4,"unlocked":2,"note":"</script><b>\u2028\u2029&"}';
  assert.equal((await load(odd)).rec.note, '</script><b>\u2028\u2029&');
  await tab.end();
});

test('a save.json with damaged fields starts a working game that keeps its good fields', { timeout: 90000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const cases = [
    // stored text, fields that must come back
    ['{"best":null,"unlocked":3,"nights":4}', { unlocked: 3, best: {} }],
    ['{"music":"loud","sfx":-2,"unlocked":2,"nights":4}', { music: 0.6, sfx: 0.8, unlocked: 2 }],
    ['{"high":"abc","endless":-4,"best":{"0":900,"1":"x"},"nights":4}', { high: 0, endless: 0, best: { 0: 900 } }],
    ['{"unlocked":1e9,"best":[1,2],"lang":"xx","remind":"no","nights":"4"}', { unlocked: 1, best: {} }],
  ];
  for (const [text, fields] of cases) {
    writeFileSync(path.join(dir, 'save.json'), text);
    await tab.reload();
    const rec = await page.evaluate(() => JSON.parse(JSON.stringify(window.SOLVANE.save())));
    for (const [k, v] of Object.entries(fields)) assert.deepEqual(rec[k], v, `${text}: ${k}`);
    // Every menu button answers, the sliders show real volumes, and no text reads NaN.
    await page.click('[data-screen="menu"] [data-act="settings"]');
    assert.equal(await screenOf(page), 'settings', text);
    const volumes = await page.evaluate(() => [Number(document.querySelector('#music').value), Number(document.querySelector('#sfx').value)]);
    assert.deepEqual(volumes, [rec.music, rec.sfx], text);
    await page.click('[data-screen="settings"] [data-act="back"]');
    await page.click('[data-screen="menu"] [data-act="levels"]');
    assert.equal(await screenOf(page), 'levels', text);
    await page.keyboard.press('Escape');
    assert.doesNotMatch(await page.evaluate(() => document.body.innerText), /NaN|undefined|Infinity/, text);
    await page.click('#continueBtn');
    assert.equal(await screenOf(page), null, `${text}: play starts`);
  }
  await tab.end();
});

test('a save the launcher could not store shows its cause until the next save is stored', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  const notice = () => page.evaluate(() => { const n = document.querySelector('#notice'); return n.hidden ? null : n.textContent; });
  const slide = async () => {
    await page.focus('#music');
    await page.keyboard.press('ArrowLeft');
  };
  await page.evaluate(() => window.SOLVANE.show('settings'));
  const answers = [[507, 'full', 'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.'], [500, 'readonly', 'Chưa lưu được tiến độ: thư mục lưu chỉ cho phép đọc.']];
  for (const [status, cause, text] of answers) {
    await page.route(SAVE, (route) => route.fulfill({ status, headers: { 'X-Solvane-Cause': cause }, body: 'x\n' }));
    await slide();
    await page.waitForFunction((t) => document.querySelector('#notice').textContent === t, text);
    await page.unroute(SAVE);
  }
  // The record was kept in memory: the next save stores all of it and clears the notice.
  const music = await page.evaluate(() => window.SOLVANE.save().music);
  await slide();
  await waitFor(() => readSave(dir)?.music === Math.round((music - 0.05) * 100) / 100, { what: 'the retried save in save.json' });
  await page.waitForFunction(() => document.querySelector('#notice').hidden);
  assert.equal(await notice(), null);
  // The browser logs each refused write; nothing else may go wrong.
  assert.deepEqual(tab.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await tab.close();
});

test('the stage fits each window of the layout table', { timeout: 90000 }, async () => {
  const phone = { isMobile: true, hasTouch: true };
  const cases = [
    // window, context options, stage w, h, font px, --mx px, --my px, compact, rotate hint
    [1920, 1080, {}, 1920, 1080, 24, 0, 0, false, false],
    [2560, 1080, {}, 1920, 1080, 24, 320, 0, false, false],
    [3840, 1080, {}, 1920, 1080, 24, 720, 0, false, false],
    [1024, 768, {}, 1024, 576, 12.8, 0, 96, false, false],
    [390, 844, phone, 390, 219.375, 4.875, 0, 0, true, true],
    [844, 390, phone, 693.333, 390, 8.667, 75.333, 0, true, false],
    [820, 1180, phone, 820, 461.25, 10.25, 0, 0, true, false],
  ];
  for (const [w, h, opts, sw, sh, font, mx, my, compact, hint] of cases) {
    const tab = await home.open({ viewport: { width: w, height: h }, ...opts });
    const got = await tab.page.evaluate(() => {
      const st = document.querySelector('#stage');
      const r = st.getBoundingClientRect();
      const cs = getComputedStyle(st);
      return {
        w: r.width, h: r.height, font: parseFloat(cs.fontSize),
        mx: parseFloat(st.style.getPropertyValue('--mx')), my: parseFloat(st.style.getPropertyValue('--my')),
        compact: document.documentElement.classList.contains('compact'),
        hint: getComputedStyle(document.querySelector('#rotate')).display !== 'none',
        canvas: document.querySelector('#cv').getBoundingClientRect().width,
        vmx: window.SOLVANE.view.mx,
      };
    });
    const label = `${w} x ${h}`;
    const close = (a, b) => Math.abs(a - b) < 0.01;
    assert.ok(close(got.w, sw) && close(got.h, sh), `${label}: stage ${got.w} x ${got.h}`);
    assert.ok(close(got.font, font), `${label}: font ${got.font}`);
    assert.ok(close(got.mx, mx) && close(got.my, my), `${label}: margins ${got.mx}, ${got.my}`);
    assert.equal(got.compact, compact, `${label}: compact`);
    assert.equal(got.hint, hint, `${label}: rotate hint`);
    if (hint) {
      // In play no screen covers it, and neither may the backdrop.
      const top = await tab.page.evaluate(() => {
        window.SOLVANE.play(0);
        const r = document.querySelector('#rotate').getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.id;
      });
      assert.equal(top, 'rotate', `${label}: the rotate hint is under #${top}`);
    }
    assert.ok(Math.abs(got.canvas - (sw + 2 * mx)) < 0.05, `${label}: canvas ${got.canvas}`);
    await tab.end();
  }
});
