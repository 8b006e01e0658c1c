// The world board end to end: the real launcher started with --board on a real solvane-board
// (SQLite) and a real Chromium. A player opts in with a name, plays today's daily river to its
// end with the automatic player and sees it accepted and on the world table; with the board
// stopped a finished game waits, and is sent once the board is back; the world's best run is
// watched; a river is published and found from a second data folder, whose player chose the
// board in the settings. Refused names and a refused claim are shown with their reasons. And with boards off
// the page asks nothing of any origin but its own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { dataDir, startLauncher, started, waitFor, waitScreen, playOut } from './lib.mjs';
import { launch, serve } from '../lib/browser.mjs';
import { startBoard } from '../board/lib.mjs';

let board, browser;
const launchers = [];
before(async () => {
  board = await startBoard({ workers: 2 });
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  for (const l of launchers) await l.stop();
  if (board) await board.stop();
});

// A new page whose every request is kept in `asked` by origin, with its errors and the
// requests its policy stopped (never sent, but said on the console).
async function watched() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, locale: 'vi-VN' });
  const page = await context.newPage();
  const asked = new Set(), errors = [], stopped = [];
  page.on('request', (r) => asked.add(new URL(r.url()).origin));
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (/Content Security Policy/.test(m.text())) stopped.push(m.text()); });
  return { context, page, asked, errors, stopped };
}

// A window on a new launcher on `dir` (its arguments `args`); every request the page makes is
// kept in `asked` by origin.
async function open(dir, args) {
  const launcher = await startLauncher(dir, args);
  launchers.push(launcher);
  const { context, page, asked, errors, stopped } = await watched();
  await page.goto(launcher.url);
  await started(page);
  return { page, asked, errors, stopped, own: new URL(launcher.url).origin, close: () => context.close() };
}

const text = (page, sel) => page.$eval(sel, (e) => e.textContent);

async function join(page, name) {
  await page.click('[data-screen="menu"] [data-act="settings"]');
  await page.click('#worldBtn');
  await waitScreen(page, 'world');
  await page.fill('#worldName', name);
  await page.click('[data-screen="world"] [data-act="worldJoin"]');
}

test('a player opts in, their daily river and a level are confirmed by the board, the best run is watched and a published river found from another data folder', async () => {
  const dir = dataDir();
  const w = await open(dir, ['--board', board.url]);
  const { page } = w;
  await join(page, 'Lan Anh');
  await page.waitForFunction(() => !document.querySelector('#worldOn').hidden, null, { timeout: 15000 });
  assert.match(await text(page, '#worldState'), /Lan Anh/);
  // The credential is kept in its own store, for this user only, never in the progress record.
  const world = JSON.parse(readFileSync(path.join(dir, 'world.json'), 'utf8'));
  assert.equal(world.player.name, 'Lan Anh');
  assert.equal(statSync(path.join(dir, 'world.json')).mode & 0o777, 0o600);

  // Today's daily river, to its end.
  await page.click('[data-screen="world"] [data-act="back"]');
  await page.click('[data-screen="settings"] [data-act="back"]');
  await page.click('[data-screen="menu"] [data-act="daily"]');
  await page.click('[data-screen="daily"] [data-act="dailyPlay"]');
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await playOut(page);
  await page.waitForFunction(() => /hạng 1\./.test(document.querySelector('#resWorld').textContent), null, { timeout: 20000 });
  await page.click('[data-screen="result"] [data-act="quit"]');
  await page.click('[data-screen="menu"] [data-act="daily"]');
  await page.waitForFunction(() => /Lan Anh/.test(document.querySelector('#dailyWorld').textContent), null, { timeout: 10000 });

  // The board goes away: a finished game waits, quietly.
  await board.kill('SIGTERM');
  await page.click('[data-screen="daily"] [data-act="back"]');
  await page.evaluate(() => window.SOLVANE.play(0));
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await playOut(page);
  assert.equal(await text(page, '#resWorld'), 'Bảng thế giới: đang chờ gửi.');
  await page.click('[data-screen="result"] [data-act="quit"]');
  await page.waitForFunction(() => /1 ván đang chờ gửi/.test(document.querySelector('#worldLine').textContent), null, { timeout: 15000 });
  // Back: it is sent and confirmed, and the line goes.
  await board.start();
  await page.waitForFunction(() => document.querySelector('#worldLine').textContent === '', null, { timeout: 60000 });
  // The line goes as the board answers; the store's write of it follows, and a game the board
  // answered while still confirming it ('pending') is asked about again until it is decided.
  const sent = await waitFor(() => {
    const kept = JSON.parse(readFileSync(path.join(dir, 'world.json'), 'utf8'));
    return kept.outbox.length === 0 && Object.values(kept.sent).every((s) => s.status !== 'pending') && kept;
  }, { what: 'world.json to hold no game waiting or pending' });
  assert.doesNotMatch(readFileSync(path.join(dir, 'save.json'), 'utf8'), new RegExp(world.player.secret));
  assert.deepEqual(Object.values(sent.sent).map((s) => s.status), ['accepted', 'accepted']);

  // The world's best of the day, watched from its row.
  await page.click('[data-screen="menu"] [data-act="daily"]');
  await page.waitForSelector('#dailyWorld [data-act="worldWatch"]');
  await page.click('#dailyWorld [data-act="worldWatch"]');
  await waitScreen(page, 'watch');
  assert.ok(await page.evaluate(() => window.SOLVANE.archive.watching !== null));

  await page.keyboard.press('Escape');
  await waitScreen(page, 'daily');

  // A river of the workshop, published.
  await page.click('[data-screen="daily"] [data-act="back"]');
  await page.click('[data-screen="menu"] [data-act="workshop"]');
  await waitScreen(page, 'workshop');
  await page.selectOption('#wsFrom', '2');
  const river = 'Sông Đêm Thử';
  await page.click('[data-ws="panel"][data-v="options"]');
  await page.fill('#wsName', river);
  await page.press('#wsName', 'Tab');
  await page.click('[data-ws="panel"][data-v="share"]');
  await page.click('[data-ws="publish"]');
  await page.waitForFunction(() => document.querySelector('#wsShareMsg').textContent === 'Đã đăng lên bảng thế giới.', null, { timeout: 15000 });

  // Only the page's own origin and the board's were ever asked.
  assert.deepEqual([...w.asked].sort(), [w.own, board.url].sort());
  assert.deepEqual(w.errors, []);
  await w.close();
  await launchers.pop().stop();

  // A second data folder, its launcher given no board: the player chooses it in the settings
  // (the page loads again so that the launcher lets it reach that board), and finds the river
  // among the rivers of others, and plays it.
  const other = await open(dataDir());
  await other.page.click('[data-screen="menu"] [data-act="settings"]');
  await other.page.click('#worldBtn');
  await other.page.fill('#worldAddress', board.url);
  await other.page.fill('#worldName', 'Second');
  await Promise.all([other.page.waitForEvent('load'), other.page.click('[data-screen="world"] [data-act="worldJoin"]')]);
  await started(other.page);
  await other.page.waitForFunction(() => window.__screen() === 'world' && !document.querySelector('#worldOn').hidden,
    null, { timeout: 20000 });
  await other.page.click('[data-screen="world"] [data-act="back"]');
  await other.page.click('[data-screen="settings"] [data-act="back"]');
  await other.page.click('#marketBtn');
  await other.page.waitForSelector('#marketList li');
  assert.equal(await text(other.page, '#marketList li b'), river);
  assert.match(await text(other.page, '#marketList li .by'), /Lan Anh/);
  await other.page.click('#marketList [data-act="marketVote"]');
  await other.page.waitForFunction(() => /^1 bình chọn$/.test(document.querySelector('#marketList .votes').textContent), null, { timeout: 10000 });
  await other.page.click('#marketList [data-act="marketPlay"]');
  await other.page.waitForFunction(() => window.SOLVANE.game.state === 'play' && window.SOLVANE.game.level.custom, null, { timeout: 20000 });
  assert.deepEqual(other.errors, []);
  await other.close();
  await launchers.pop().stop();
});

test('the board\'s refusals of a name and of a claim are shown in the player\'s language', async () => {
  await board.player('Minh');
  const w = await open(dataDir(), ['--board', board.url]);
  const { page } = w;
  const NAMES = [
    ['Minh', 'Tên này đã có người dùng.'],
    ['minh', 'Tên này đã có người dùng.'],
    ['a'.repeat(25), 'Tên dài quá 24 ký tự.'],
    ['<b>', 'Tên chỉ gồm chữ, số, dấu cách và các dấu - _ .'],
  ];
  await join(page, 'x');
  await page.waitForFunction(() => !document.querySelector('#worldOn').hidden, null, { timeout: 15000 });
  await page.click('[data-act="worldForget"]');
  await page.waitForFunction(() => /quên bạn/.test(document.querySelector('#worldFault').textContent), null, { timeout: 15000 });
  for (const [name, says] of NAMES) {
    await page.fill('#worldName', name);
    await page.click('[data-screen="world"] [data-act="worldJoin"]');
    await page.waitForFunction(() => !/hỏi bảng/.test(document.querySelector('#worldFault').textContent), null, { timeout: 15000 });
    assert.equal(await text(page, '#worldFault'), says, name);
  }
  await page.fill('#worldName', 'Hà');
  await page.press('#worldName', 'Enter');
  await page.waitForFunction(() => !document.querySelector('#worldOn').hidden, null, { timeout: 15000 });
  // A game whose log no real game could have written: a shot after its last step.
  await page.evaluate(() => {
    const S = window.SOLVANE;
    S.play(0);
    S.game.nhatKy.push([S.game.nhip + 50, 41015]);
    S.game.state = 'lost';
    S.finish();
  });
  await page.waitForFunction(() => /từ chối/.test(document.querySelector('#resWorld').textContent), null, { timeout: 20000 });
  assert.equal(await text(page, '#resWorld'), 'Bảng thế giới từ chối: Ván này không thể là một ván thật.');
  await page.evaluate(() => { SV.setLang('en'); window.SOLVANE.finish(); });
  await page.waitForFunction(() => /refused/.test(document.querySelector('#resWorld').textContent), null, { timeout: 20000 });
  assert.equal(await text(page, '#resWorld'), 'World board: refused. No real game could have gone like this.');
  await w.close();
  await launchers.pop().stop();
});

// Opens the game on plain web hosting, as `open` does in the launcher.
async function openHosted() {
  const site = await serve();
  const { context, page, asked, errors, stopped } = await watched();
  await page.goto(`${site.url}/game/index.html`);
  await started(page);
  return { page, asked, errors, stopped, own: site.url, close: async () => { await context.close(); await site.close(); } };
}

for (const [where, opening] of [['in the launcher', () => open(dataDir())], ['on plain web hosting', openHosted]]) {
  test(`with boards off the page asks nothing of any origin but its own, ${where}`, async () => {
    const w = await opening();
    try {
      await offline(w);
    } finally {
      await w.close();
      if (where === 'in the launcher') await launchers.pop().stop();
    }
  });
}

// The journey of a player who never turns boards on: settings, the world board screen, the
// daily river played out and its screen again.
async function offline(w) {
  const { page } = w;
  await page.click('[data-screen="menu"] [data-act="settings"]');
  await page.click('#worldBtn');
  await waitScreen(page, 'world');
  await page.click('[data-screen="world"] [data-act="back"]');
  await page.click('[data-screen="settings"] [data-act="back"]');
  await page.click('[data-screen="menu"] [data-act="daily"]');
  await page.click('[data-screen="daily"] [data-act="dailyPlay"]');
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await playOut(page);
  await page.click('[data-screen="result"] [data-act="quit"]');
  await page.click('[data-screen="menu"] [data-act="daily"]');
  assert.ok(await page.$eval('#dailyWorld', (e) => e.hidden));
  assert.ok(await page.$eval('#marketBtn', (e) => e.hidden));
  assert.deepEqual([...w.asked], [w.own]);
  assert.deepEqual(w.stopped, []);
  assert.deepEqual(w.errors, []);
}

test('a page served by solvane-board --game takes its own origin as its board', async () => {
  const served = await startBoard({ workers: 1, args: ['--game'] });
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, locale: 'vi-VN' });
  try {
    const page = await context.newPage();
    const asked = new Set();
    page.on('request', (r) => asked.add(new URL(r.url()).origin));
    await page.goto(`${served.url}/`);
    await started(page);
    await page.click('[data-screen="menu"] [data-act="settings"]');
    await page.click('#worldBtn');
    await page.waitForFunction((u) => document.querySelector('#worldAddress').value === u, `${served.url}/`, { timeout: 10000 });
    await page.fill('#worldName', 'Web');
    await page.click('[data-screen="world"] [data-act="worldJoin"]');
    await page.waitForFunction(() => !document.querySelector('#worldOn').hidden, null, { timeout: 15000 });
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('solvane-world')));
    assert.equal(kept.player.name, 'Web');
    assert.equal(await page.evaluate(() => (localStorage.getItem('solvane') || '').includes(JSON.parse(localStorage.getItem('solvane-world')).player.secret)), false);
    assert.deepEqual([...asked], [served.url]);
  } finally {
    await context.close();
    await served.stop();
  }
});

test('a board that takes the connection and never answers is given up after a few seconds, the game kept waiting', async () => {
  const held = [];
  const silent = createServer((socket) => held.push(socket));
  await new Promise((r) => silent.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${silent.address().port}`;
  const dir = dataDir();
  writeFileSync(path.join(dir, 'world.json'), JSON.stringify({
    address: url, player: { id: 'a'.repeat(32), secret: 's'.repeat(43), name: 'Quiet', board: `${url}/` }, outbox: [], sent: {},
  }));
  const w = await open(dir, ['--board', url]);
  try {
    const { page } = w;
    await page.evaluate(() => { const S = window.SOLVANE; S.play(0); S.game.state = 'lost'; S.finish(); });
    const at = Date.now();
    await page.click('[data-screen="result"] [data-act="quit"]');
    await page.waitForFunction(() => /1 ván đang chờ gửi/.test(document.querySelector('#worldLine').textContent), null, { timeout: 15000 });
    const waited = Date.now() - at;
    assert.ok(waited > 3000 && waited < 9000, `gave up after ${waited} ms`);
    // The frames went on meanwhile.
    const frames = await page.evaluate(() => new Promise((r) => { let n = 0; const f = () => (++n < 30 ? requestAnimationFrame(f) : r(n)); requestAnimationFrame(f); }));
    assert.equal(frames, 30);
    assert.equal(JSON.parse(readFileSync(path.join(dir, 'world.json'), 'utf8')).outbox.length, 1);
  } finally {
    await w.close();
    await launchers.pop().stop();
    for (const s of held) s.destroy();
    silent.close();
  }
});
