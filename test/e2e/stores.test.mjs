// The launcher's bootstrap in a real page: the store table it hands over, each store written
// on its own message and handed back at the next load, the 'solvane:stored' event after every
// write with the cause and revision the launcher names, a record past its limit kept in the
// page, the page's Content-Security-Policy, which the whole game runs under, and two windows
// on one launcher, of which only the newer writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { dataDir, readSave, setup, waitFor, playing, quickWin, screenOf, waitScreen, started, frames } from './lib.mjs';

// The save endpoint, as each write names it with the revision it is based on (?base=...).
const SAVE = /\/save(\?.*)?$/;

const dir = dataDir('{"unlocked":3}');
const home = setup(dir);

// Every 'solvane:stored' event and every policy violation, from before the first script.
const watch = (page) => page.addInitScript(() => {
  window.__stored = [];
  window.__violations = [];
  window.addEventListener('solvane:stored', (e) => window.__stored.push(e.detail));
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
});
const post = (page, message) => page.evaluate((m) => window.webkit.messageHandlers.solvane.postMessage(m), message);
const stored = (page, n) => page.waitForFunction((k) => window.__stored.length >= k, n).then(() => page.evaluate(() => window.__stored.splice(0)));
const file = (name) => readFileSync(path.join(dir, name), 'utf8');
// A record's revision as the launcher names it: two 32-bit FNV-1a sums of its UTF-8 bytes, in hex.
const revision = (text) => [0x811c9dc5, 0x050c5d1f].map((h) => {
  for (const b of Buffer.from(text)) h = Math.imul(h ^ b, 0x01000193);
  return (h >>> 0).toString(16).padStart(8, '0');
}).join('');

test('the page\'s store table is the one the launcher hands over, and the rows of plain hosting are equal to it', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const got = await tab.page.evaluate(() => ({
    handed: window.SOLVANE_STORES, table: window.SV.stores.TABLE, own: window.SV.stores.DEFAULTS, columns: window.SV.stores.COLUMNS,
    texts: window.SOLVANE_STORES.map((r) => window[r.global]),
  }));
  const columns = (rows) => rows.map((r) => Object.fromEntries(got.columns.map((c) => [c, r[c]])));
  assert.deepEqual(got.handed.map((r) => Object.keys(r)), got.handed.map(() => got.columns), 'the launcher hands the columns the page knows');
  assert.deepEqual(got.handed.map((r) => r.name), ['save', 'runs', 'rivers', 'world']);
  assert.deepEqual(columns(got.table), got.handed);
  assert.deepEqual(columns(got.own), got.handed, 'the rows of plain hosting are the launcher\'s');
  assert.deepEqual(got.texts.map((t) => JSON.parse(t)), got.handed.map((r) => (r.name === 'save' ? readSave(dir) : {})));
  await tab.end();
});

test('each store is written on its own message, told as stored, and handed back at the next load', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: watch });
  const { page } = tab;
  assert.equal(await page.evaluate(() => [window.SOLVANE_SAVE, window.SOLVANE_RUNS, window.SOLVANE_RIVERS].join(' ')), '{"unlocked":3} {} {}');
  const runs = JSON.stringify({ 0: { seed: 7, log: Array.from({ length: 3000 }, (_, i) => i % 360) } });
  const rivers = JSON.stringify([{ name: 'Sông </script> thử', points: [[1, 2], [3, 4]] }]);
  await post(page, { runs });
  await post(page, { rivers });
  assert.deepEqual(await stored(page, 2), [
    { store: 'runs', ok: true, cause: null, revision: revision(runs) }, { store: 'rivers', ok: true, cause: null, revision: revision(rivers) },
  ]);
  assert.equal(file('runs.json'), runs);
  assert.equal(file('rivers.json'), rivers);

  // Writes of one store land in the order the page made them.
  for (let i = 0; i < 12; i++) await post(page, { save: JSON.stringify({ unlocked: 3, n: i }) });
  await waitFor(() => readSave(dir)?.n === 11, { what: 'the last save in save.json' });
  await page.waitForTimeout(300);
  assert.equal(readSave(dir).n, 11);
  assert.ok((await page.evaluate(() => window.__stored)).every((d) => d.store === 'save' && d.ok));

  await tab.reload();
  assert.deepEqual(await page.evaluate(() => [window.SOLVANE_RUNS, window.SOLVANE_RIVERS]), [runs, rivers]);
  assert.equal(JSON.parse(await page.evaluate(() => window.SOLVANE_SAVE)).n, 11);
  await tab.end();
});

test('a failed write is told with the cause the launcher names; a network failure is other', { timeout: 60000 }, async () => {
  const tab = await home.open({}, { init: watch });
  const { page } = tab;
  const answers = [
    { status: 507, headers: { 'X-Solvane-Cause': 'full' } },
    { status: 500, headers: { 'X-Solvane-Cause': 'readonly' } },
    { status: 500, headers: { 'X-Solvane-Cause': 'other' } },
    { status: 500, headers: {} },
    { status: 500, headers: { 'X-Solvane-Cause': 'weird' } },
    null, // the connection fails
  ];
  const seen = [];
  await page.route(SAVE, (route) => {
    const req = route.request();
    seen.push([req.method(), req.headers()['content-type'], req.postData()]);
    const a = answers[seen.length - 1];
    return a ? route.fulfill({ status: a.status, headers: a.headers, body: 'x\n' }) : route.abort('connectionrefused');
  });
  const causes = [];
  for (let i = 0; i < answers.length; i++) {
    await post(page, { save: `{"try":${i}}` });
    const [d] = await stored(page, 1);
    causes.push(`${d.store} ${d.ok} ${d.cause}`);
  }
  assert.deepEqual(causes, ['save false full', 'save false readonly', 'save false other', 'save false other',
    'save false other', 'save false other']);
  assert.deepEqual(seen[0], ['POST', 'application/json', '{"try":0}']);
  await page.unroute(SAVE);
  await post(page, { save: '{"unlocked":3,"after":1}' });
  assert.deepEqual(await stored(page, 1), [{ store: 'save', ok: true, cause: null, revision: revision('{"unlocked":3,"after":1}') }]);
  // A text the launcher refuses (not JSON) is told as well.
  await post(page, { save: '{"cut' });
  assert.deepEqual(await stored(page, 1), [{ store: 'save', ok: false, cause: 'other', revision: null }]);
  assert.equal(readSave(dir).after, 1);
  // A record past its store's limit never leaves the page: refused whole, told, and said.
  const sent = [];
  page.on('request', (r) => { if (SAVE.test(r.url())) sent.push(r.url()); });
  const said = await page.evaluate(() => new Promise((resolve) => {
    const stop = window.SV.stores.hear(window, 'save', (d) => { stop(); resolve(d); });
    window.SV.record.store(window, { ...window.SOLVANE.save(), pad: 'x'.repeat(window.SV.stores.row('save').limit) });
  }));
  assert.deepEqual(said, { store: 'save', ok: false, cause: 'large', revision: null });
  assert.equal(await page.evaluate(() => document.querySelector('#notice').textContent), 'Chưa lưu được tiến độ.');
  await page.waitForTimeout(200);
  assert.deepEqual(sent, []);
  assert.equal(readSave(dir).after, 1);
  await tab.close();
});

test('the game runs under the page policy with no violation, and the policy stops what is not its own', { timeout: 90000 }, async () => {
  const tab = await home.open({}, { init: watch });
  const { page } = tab;
  const res = await page.request.get(home.url);
  const policy = res.headers()['content-security-policy'];
  assert.match(policy, /script-src 'self' 'nonce-[0-9a-f]{32}'/);
  assert.match(policy, /frame-ancestors 'none'/);
  // The screens, the level grid with its pictures, a level in play and its pause.
  for (const screen of ['levels', 'help', 'settings', 'menu']) await page.evaluate((s) => window.SOLVANE.show(s), screen);
  await playing(page, 1);
  // Played through the frame loop for a while, so that drawing and sound run under the policy.
  await page.evaluate(() => window.__ff(12, 1));
  await page.waitForTimeout(1500);
  await page.keyboard.press('p');
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  assert.deepEqual(tab.errors, []);
  // What a script of the game did not bring is refused: an inline script and a style attribute.
  const got = await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__ran = 1';
    document.head.append(s);
    document.body.setAttribute('style', 'outline: 5px solid red');
    return new Promise((r) => setTimeout(() => r([window.__ran === undefined, getComputedStyle(document.body).outlineStyle, window.__violations.length]), 100));
  });
  assert.deepEqual(got.slice(0, 2), [true, 'none']);
  assert.ok(got[2] >= 2, `violations: ${got[2]}`);
  await tab.close();
});

test('of two windows on one launcher the older writes nothing and says so; playing there again loads the newer one\'s progress', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const older = tab.page;
  const start = readSave(dir).unlocked;
  const newer = await tab.another();
  await waitScreen(older, 'elsewhere');
  assert.equal(await older.evaluate(() => document.querySelector('[data-screen="elsewhere"] h2').textContent), 'Solvane đang mở ở một cửa sổ khác');
  assert.equal(await screenOf(newer), 'menu');

  // The newer window wins a level; the older one's own win, on its older record, is held.
  await quickWin(newer, start - 1);
  await waitFor(() => readSave(dir).unlocked === start + 1, { what: 'the newer window\'s win in save.json' });
  await quickWin(older, 0);
  assert.equal(await screenOf(older), 'elsewhere', 'the older window cannot leave the screen');
  await older.keyboard.press('Escape');
  assert.equal(await screenOf(older), 'elsewhere');
  await older.waitForTimeout(500);
  assert.equal(readSave(dir).unlocked, start + 1, 'the older window wrote over the newer one\'s progress');

  // Playing in the older window again loads the page with the progress as it now is, and
  // the newer window is the one held.
  await Promise.all([older.waitForNavigation(), older.click('[data-act="here"]')]);
  await started(older);
  assert.equal(await older.evaluate(() => window.SOLVANE.save().unlocked), start + 1);
  await waitScreen(newer, 'elsewhere');
  assert.equal(await screenOf(older), 'menu');
  await tab.end();
});

test('a held window stands its board still: the game behind the notice takes no step and the board is not drawn', { timeout: 60000 }, async () => {
  const tab = await home.open();
  const { page } = tab;
  // The attract game plays behind the menu; a window that opens after this one holds it.
  await page.waitForFunction(() => window.SOLVANE.game.nhip > 60);
  await page.evaluate(() => {
    const v = window.SOLVANE.view, draw = v.draw;
    window.__draws = 0;
    v.draw = function (...a) { window.__draws++; return draw.apply(this, a); };
    new BroadcastChannel('solvane-window').postMessage({ opened: true });
  });
  await waitScreen(page, 'elsewhere');
  const still = () => page.evaluate(() => [window.SOLVANE.game.nhip, window.__draws]);
  const before = await still();
  await frames(page, 20);
  assert.deepEqual(await still(), before);
  await tab.end();
});
