// The page-wide language switch in headless Chromium: a small page of awkward static texts
// (test/harness/i18n.html), then the game's own page, its screens' markup set out, without its scripts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../lib/browser.mjs';
import { pageMarkup } from '../lib/markup.mjs';

let session, page;
before(async () => { session = await openPage('test/harness/i18n.html'); page = session.page; });
after(async () => {
  const errors = session.errors;
  await session.close();
  assert.deepEqual(errors, [], 'the page logged errors');
});

const snapshot = () => page.evaluate(() => ({
  html: document.body.innerHTML, title: document.title, lang: document.documentElement.getAttribute('lang'),
}));
const setLang = (lang) => page.evaluate((l) => SV.setLang(l), lang);
const text = (id) => page.evaluate((i) => document.getElementById(i).textContent, id);

test('switching to English translates each static key in place, keeping the white space around it', async () => {
  const vi = await snapshot();
  await setLang('en');
  const r = await page.evaluate(() => ({
    title: document.title, lang: document.documentElement.lang, h1: document.querySelector('h1').textContent,
    padded: document.getElementById('padded').textContent, slider: document.getElementById('slider').firstChild.data,
    dup: document.getElementById('dup').textContent, label: document.getElementById('icon').getAttribute('aria-label'),
  }));
  assert.deepEqual(r, {
    title: 'Velmora', lang: 'en', h1: 'Velmora',
    padded: '\n    Resume\n  ', slider: 'Music ', dup: 'Play Play', label: 'Paused',
  });
  assert.equal(await text('case'), 'pause');
  await setLang('vi');
  assert.deepEqual(await snapshot(), vi);
});

test('texts that are not whole keys, and labels that are not keys, never change', async () => {
  await setLang('en');
  assert.equal(await text('mixed'), 'Chơi ngay');
  assert.equal(await text('fixed'), 'P, Esc');
  assert.equal(await text('sub'), 'Velmora');
  assert.equal(await page.evaluate(() => document.getElementById('own').getAttribute('aria-label')), 'Nhãn riêng');
  await setLang('vi');
});

test('the page switches back and forth any number of times and comes back exactly', async () => {
  const vi = await snapshot();
  for (const lang of ['en', 'vi', 'en', 'en', 'vi', 'en']) await setLang(lang);
  const en = await snapshot();
  await setLang('vi');
  assert.deepEqual(await snapshot(), vi);
  await setLang('en');
  assert.deepEqual(await snapshot(), en);
  await setLang('vi');
});

test('any other language keeps Vietnamese texts but sets the page\'s language attribute', async () => {
  const vi = await snapshot();
  await setLang('fr');
  assert.deepEqual(await snapshot(), { ...vi, lang: 'fr', title: 'Solvane' });
  await setLang('vi');
});

test('a text written after the first switch is left to its writer', async () => {
  await setLang('vi');
  await page.evaluate(() => { document.getElementById('later').textContent = SV.t('Chơi'); });
  await setLang('en');
  assert.equal(await text('later'), 'Chơi');
  // A remembered node the writer replaced is gone from the page: updating it shows nothing.
  await page.evaluate(() => { document.getElementById('case').textContent = 'x'; });
  await setLang('vi');
  assert.equal(await text('case'), 'x');
});

test('the game page\'s static texts all switch to English and back', async () => {
  const html = pageMarkup().whole.replace(/<script[\s\S]*?<\/script>/g, '')
    .replace('<head>', '<head><base href="/game/">'); // its stylesheet and icon resolve where they live
  await page.setContent(html);
  // A fresh instance of the texts module (its own address), so it knows nothing of the harness page.
  await page.addScriptTag({ type: 'module', content: "import * as m from '/game/js/texts/i18n.js?page'; window.SV = m; window.textsReady = true;" });
  await page.waitForFunction(() => window.textsReady);
  const vi = await snapshot();
  await setLang('en');
  const left = await page.evaluate(() => {
    const out = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) if (Object.hasOwn(SV.EN, n.data.trim())) out.push(n.data.trim());
    for (const el of document.querySelectorAll('[aria-label]')) if (Object.hasOwn(SV.EN, el.getAttribute('aria-label'))) out.push(el.getAttribute('aria-label'));
    return out;
  });
  assert.deepEqual(left, []);
  const en = await page.evaluate(() => ({
    lede: document.querySelector('.lede').textContent, title: document.title,
    canvas: document.getElementById('cv').getAttribute('aria-label'),
    keys: [...document.querySelectorAll('dl.byMouse dt')].map((e) => e.textContent),
    sub: document.querySelector('.sub').textContent,
  }));
  assert.equal(en.title, 'Velmora');
  assert.equal(en.canvas, 'Velmora game board');
  assert.equal(en.sub, 'Velmora');
  assert.deepEqual(en.keys, ['Mouse', 'Left click, Space', 'Right click, X', '← →', 'P, Esc', 'F', 'M']);
  assert.notEqual(en.lede, vi.html.match(/class="lede">([^<]*)/)[1]);
  await setLang('vi');
  assert.deepEqual(await snapshot(), vi);
});
