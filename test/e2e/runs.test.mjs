// Kept runs on plain web hosting and in an app shell: a finished game watched again to the
// same end, the best run kept across a reload and watched from the level grid, a run saved as
// a file that the verifier confirms and opened again, files that are no real game refused,
// endless games left unwatchable, the daily river kept apart from the progress record, and
// the store handed over and sent by an app shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import { setup, screenOf, waitScreen, botWin, playOut, frames } from './lib.mjs';

const home = setup();

const drop = (page, text) => page.evaluate((t) => {
  const dt = new DataTransfer();
  dt.items.add(new File([t], 'x.json', { type: 'application/json' }));
  window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
}, text);

const verify = (file) => new Promise((resolve) => {
  execFile(path.join(ROOT, 'tools/verify'), [file], { encoding: 'utf8' }, (e, out, err) => resolve({ status: e ? e.code : 0, out, err }));
});

// What a finished game and its replay are judged by: score, step, state and every lantern.
const gameEnd = (page) => page.evaluate(() => {
  const g = window.SOLVANE.game;
  return { score: g.score, nhip: g.nhip, state: g.state, lanterns: g.chains.map((c) => c.balls.map((q) => [q.color, q.s])) };
});
const replayTo = (page, n) => page.evaluate((k) => {
  const r = window.SOLVANE.archive.replay;
  r.seek(k === null ? r.last : k);
  const g = r.game;
  return { score: g.score, nhip: g.nhip, state: g.state, lanterns: g.chains.map((c) => c.balls.map((q) => [q.color, q.s])) };
}, n);

async function saved(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(click)]);
  const file = path.join(mkdtempSync(path.join(tmpdir(), 'solvane-run-')), download.suggestedFilename());
  await download.saveAs(file);
  return file;
}

test('a won level is watched again to the same end, kept across a reload, saved as a file the verifier confirms, and opened again', { timeout: 240000 }, async () => {
  const tab = await home.open({ acceptDownloads: true });
  const { page } = tab;
  await page.evaluate(() => window.SOLVANE.play(0));
  await botWin(page);
  const end = await gameEnd(page);
  const record = await page.evaluate(() => JSON.stringify(window.SOLVANE.save()));

  // Watch from the result screen, seek to the end, and back.
  await page.click('#resWatch');
  assert.equal(await screenOf(page), 'watch');
  await page.waitForFunction(() => window.SOLVANE.archive.replay.game.nhip > 30);
  assert.deepEqual(await replayTo(page, null), end);
  // A seek back (from the start again) and a seek ahead reach the same step alike.
  const back = await replayTo(page, 600);
  await replayTo(page, 0);
  assert.deepEqual(await replayTo(page, 600), back);
  assert.equal(back.nhip, 600);
  // Between two shots the boat turns from the first shot's angle towards the second's: taken
  // where the game's turn between two shots with no swap between is widest, stopped short of the second.
  const turn = await page.evaluate(() => {
    const r = window.SOLVANE.archive.replay, log = r.run.claim.log;
    let i = -1;
    log.forEach((e, k) => {
      const p = log[k - 1];
      if (k > 0 && e.length === 2 && p.length === 2 && e[0] - p[0] >= 26
        && (i < 0 || Math.abs(e[1] - p[1]) > Math.abs(log[i][1] - log[i - 1][1]))) i = k;
    });
    r.seek(log[i - 1][0] + 1);
    const want = log[i][1] / 10000, off = () => Math.abs(Math.atan2(Math.sin(want - r.game.shooter.angle), Math.cos(want - r.game.shooter.angle)));
    const before = off();
    for (let k = log[i - 1][0] + 1; k < log[i][0] - 1; k++) r.step();
    return [before, off()];
  });
  assert.ok(turn[0] > 0.2 && turn[1] < 0.1 * turn[0], `turned from ${turn[0]} to ${turn[1]} radians off`);
  // Played on at 4× for its last ten seconds, the replay reaches the same end as the seek did.
  await replayTo(page, end.nhip - 1200);
  await page.click('[data-watch-speed="4"]');
  await page.waitForFunction(() => window.SOLVANE.archive.replay.re.done, null, { timeout: 30000 });
  assert.deepEqual(await page.evaluate(() => {
    const g = window.SOLVANE.archive.replay.game;
    return { score: g.score, nhip: g.nhip, state: g.state, lanterns: g.chains.map((c) => c.balls.map((q) => [q.color, q.s])) };
  }), end);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'result');
  assert.equal(await page.evaluate(() => JSON.stringify(window.SOLVANE.save())), record, 'watching writes nothing to the record');

  // The best run survives a reload and plays from the grid.
  await tab.reload();
  await page.evaluate(() => window.SOLVANE.show('levels'));
  await page.click('#grid [data-act="watchBest"][data-v="0"]');
  assert.equal(await screenOf(page), 'watch');
  assert.deepEqual(await replayTo(page, null), end);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'levels');

  // Its best-results screen, and its file.
  await page.click('#grid [data-act="best"][data-v="0"]');
  assert.equal(await screenOf(page), 'best');
  const file = await saved(page, '#bestSave');
  assert.match(path.basename(file), /^solvane-level-01-\d+-\d{4}-\d\d-\d\d\.json$/);
  const claim = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual(Object.keys(claim), ['level', 'seed', 'log', 'last', 'sky']);
  const v = await verify(file);
  assert.equal(v.status, 0, v.err);
  assert.equal(JSON.parse(v.out).diem, end.score);

  // Opened again through the file picker: watched from where the player was.
  await page.setInputFiles('#openFile', file);
  await waitScreen(page, 'watch', 10000);
  assert.deepEqual(await replayTo(page, null), end);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'best');
  await tab.end();
});

// The workshop on a copy of the first level, named: the same river (and code) every time.
async function drawRiver(page) {
  await page.click('[data-act="workshop"]');
  await page.selectOption('#wsFrom', '0');
  await page.click('[data-ws="panel"][data-v="options"]');
  await page.fill('#wsName', 'Sông Thử Nghiệm');
  await page.dispatchEvent('#wsName', 'change');
  await page.click('[data-panel="options"] [data-ws="close"]');
}

test('a drawn river\'s game is watched from its result to the same end, kept as the river\'s best, saved as a claim the verifier confirms, and opened again', { timeout: 240000 }, async () => {
  const tab = await home.open({ acceptDownloads: true });
  const { page } = tab;
  await drawRiver(page);
  assert.equal(await page.isHidden('#wsBest'), true, 'no best run before the first game');
  await page.click('.wsBar [data-ws="play"]');
  await botWin(page, { onRetry: () => page.click('.wsBar [data-ws="play"]') });
  const end = await gameEnd(page);
  const code = await page.evaluate(() => window.SOLVANE.game.level.code);
  const total = await page.evaluate(() => window.SOLVANE.archive.last.score);
  assert.match(code, /^SVR1-/);
  const record = await page.evaluate(() => JSON.stringify(window.SOLVANE.save()));

  await page.click('#resWatch');
  assert.equal(await screenOf(page), 'watch');
  assert.match(await page.textContent('#watchTitle'), /^Xem lại sông: Sông Thử Nghiệm · /);
  await page.click('[data-watch-speed="4"]');
  await replayTo(page, Math.floor(end.nhip / 2));
  await frames(page, 2);
  await page.screenshot({ path: path.join(tmpdir(), 'solvane-watch-river-vi.png') });
  await page.evaluate(() => window.SV.setLang('en'));
  await frames(page, 2);
  assert.equal(await page.textContent('#watchTitle'), `Replay of the river: Sông Thử Nghiệm · ${total.toLocaleString('en')}`);
  await page.screenshot({ path: path.join(tmpdir(), 'solvane-watch-river-en.png') });
  await page.evaluate(() => window.SV.setLang('vi'));
  assert.deepEqual(await replayTo(page, null), end);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'result');
  assert.equal(await page.evaluate(() => JSON.stringify(window.SOLVANE.save())), record, 'a drawn river writes nothing to the record');

  // Kept under the river's code across a reload, and watched from the workshop.
  assert.equal(await page.evaluate((c) => window.SOLVANE.archive.runs.rivers[c].score, code), total);
  await tab.reload();
  await drawRiver(page);
  await page.click('#wsBest');
  assert.equal(await screenOf(page), 'watch');
  assert.deepEqual(await replayTo(page, null), end);

  const file = await saved(page, '#watchSave');
  assert.match(path.basename(file), /^solvane-river-\d+-\d{4}-\d\d-\d\d\.json$/);
  const claim = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual(Object.keys(claim), ['river', 'seed', 'log', 'last', 'sky']);
  assert.equal(claim.river, code);
  const v = await verify(file);
  assert.equal(v.status, 0, v.err);
  assert.equal(JSON.parse(v.out).diem, end.score);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'workshop');

  // Opened from its file on the menu: the watch screen, on that river.
  await page.click('.wsBar [data-ws="back"]');
  await page.setInputFiles('#openFile', file);
  await waitScreen(page, 'watch', 10000);
  assert.equal(await page.evaluate(() => window.SOLVANE.archive.replay.game.level.code), code);
  assert.deepEqual(await replayTo(page, null), end);
  await page.click('#watchBack');
  await tab.end();
});

// The number after the last " · " of the watch title, or the file name's total, as digits.
const digits = (text) => Number(text.replace(/\D/g, ''));

test('a game\'s total is the same on its result screen, its replay\'s title, its file\'s name and from the verifier, won or lost', { timeout: 240000 }, async () => {
  const tab = await home.open({ acceptDownloads: true });
  const { page } = tab;
  const games = [
    // A won level: its first level of a run, so the run's total is the game's.
    ['a won level', 'Tổng điểm', async () => { await page.evaluate(() => window.SOLVANE.play(0)); await botWin(page); }],
    // A lost drawn river: the automatic player scores a little, then stops shooting.
    ['a lost river', 'Điểm', async () => {
      await drawRiver(page);
      await page.click('.wsBar [data-ws="play"]');
      await page.evaluate(() => window.__step(1, (g) => g.score >= 300));
      assert.equal(await playOut(page, null), 'lost');
    }],
  ];
  for (const [what, label, play] of games) {
    await play();
    // What the rules give a won game, worked out here from its score, level target and time.
    const want = await page.evaluate(() => {
      const g = window.SOLVANE.game;
      return g.state === 'won' ? g.score + window.SV.timeBonus(g.target, g.ended.time) : g.score;
    });
    const screen = await page.evaluate((l) => {
      const dts = [...document.querySelectorAll('#resStats dt')];
      return dts.find((d) => d.textContent === l).nextElementSibling.textContent;
    }, label);
    await page.click('#resWatch');
    const title = (await page.textContent('#watchTitle')).split(' · ').pop();
    const file = await saved(page, '#watchSave');
    const v = await verify(file);
    assert.equal(v.status, what.includes('won') ? 0 : 1, v.err);
    const shown = { screen: digits(screen), title: digits(title), file: Number(path.basename(file).split('-').at(-4)), verifier: JSON.parse(v.out).total };
    assert.deepEqual(shown, { screen: want, title: want, file: want, verifier: want }, what);
    if (what.includes('won')) assert.ok(want > JSON.parse(v.out).diem, 'a quick win has a time bonus');
    await page.click('#watchBack');
    await page.evaluate(() => window.SOLVANE.show('menu'));
  }
  await tab.end();
});

test('a file that is no real game gets a clear message and changes nothing; a damaged store heals', { timeout: 60000 }, async () => {
  // A store whose best run is damaged and whose list of wins is good.
  const damaged = '{"best":{"0":{"claim":7}},"wins":{"0":[{"score":5,"time":1,"won":true,"date":"2026-12-30"},"x"]},"days":[]}';
  const tab = await home.open({}, { init: (p) => p.addInitScript((t) => localStorage.setItem('solvane-runs', t), damaged) });
  const { page } = tab;
  assert.deepEqual(await page.evaluate(() => window.SOLVANE.archive.runs),
    { best: {}, wins: { 0: [{ score: 5, time: 1, won: true, date: '2026-12-30' }] }, days: {}, rivers: {}, streak: null,
      aside: [{ at: 'days', item: [] }, { at: 'best/0', item: { claim: 7 } }, { at: 'wins/0', item: 'x' }] });
  const dir = mkdtempSync(path.join(tmpdir(), 'solvane-bad-'));
  const good = JSON.parse(readFileSync(path.join(ROOT, 'test/rules/fixtures/sim-claim-level0.json'), 'utf8'));
  const cases = [
    ['a picture', 'not json at all', 'Tệp này không phải một ván Solvane.'],
    ['a level of 40', JSON.stringify({ ...good, level: 40 }), 'Tệp này ghi một màn chơi mà Solvane không có.'],
    ['a broken entry', JSON.stringify({ ...good, log: [[1, 2, 3]] }), 'Tệp ván chơi này bị hỏng hoặc thiếu một phần.'],
    ['a shot in the intro', JSON.stringify({ ...good, log: [[3, 0], ...good.log] }), 'Ván trong tệp này không thể là một ván thật.'],
    ['a damaged river code', JSON.stringify({ ...good, level: undefined, river: 'SVR1-AAAAAAAAAAAAAAAAAAAA' }), 'Mã sông trong tệp này bị hỏng hoặc của một bản Solvane khác.'],
    ['a foreign river code', JSON.stringify({ ...good, level: undefined, river: 'https://example.com' }), 'Mã sông trong tệp này bị hỏng hoặc của một bản Solvane khác.'],
  ];
  await page.evaluate(() => window.SOLVANE.show('levels'));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#grid .minis button')].map((b) => b.dataset.act)), ['best']);
  const before = await page.evaluate(() => localStorage.getItem('solvane-runs'));
  for (const [what, text, message] of cases) {
    const file = path.join(dir, `${what}.json`);
    writeFileSync(file, text);
    await page.setInputFiles('#openFile', file);
    await page.waitForFunction((m) => document.querySelector('#note').textContent === m && !document.querySelector('#note').hidden, message, { timeout: 5000 });
    assert.equal(await screenOf(page), 'levels', what);
  }
  assert.equal(await page.evaluate(() => localStorage.getItem('solvane-runs')), before);
  // In English too, and dropped on the page rather than picked.
  await page.evaluate(() => window.SV.setLang('en'));
  await drop(page, cases[3][1]);
  await page.waitForFunction(() => document.querySelector('#note').textContent === 'The game in this file could not have been played.');
  // The fixture itself, dropped, is watched.
  await drop(page, JSON.stringify(good));
  await waitScreen(page, 'watch', 5000);
  assert.equal((await replayTo(page, null)).score, 1760);
  // Dropped again while watching, it starts over, and Back still leads to the levels.
  await drop(page, JSON.stringify(good));
  await page.waitForFunction(() => window.SOLVANE.archive.replay.game.nhip < 100);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'levels');
  await page.click('#grid [data-act="level"][data-v="0"]');
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await tab.end();
});

test('an endless game is watched to the same end through its waves\' weather, saved as a claim the verifier confirms; a daily game goes to the day\'s table, not the progress record', { timeout: 240000 }, async () => {
  const tab = await home.open({ acceptDownloads: true, permissions: ['clipboard-read', 'clipboard-write'] });
  const { page } = tab;
  // Two waves in, the automatic player stops shooting and the river runs out.
  await page.evaluate(() => { window.SOLVANE.play(12, true); window.__step(1, (g) => g.wave >= 3); });
  await playOut(page, null);
  const ended = await gameEnd(page);
  await page.click('#resWatch');
  assert.match(await page.textContent('#watchTitle'), /^Xem lại Vô tận: /);
  assert.deepEqual(await replayTo(page, null), ended);
  const endlessFile = await saved(page, '#watchSave');
  assert.match(path.basename(endlessFile), /^solvane-endless-\d+-/);
  assert.equal(JSON.parse(readFileSync(endlessFile, 'utf8')).mode, 'endless');
  const ev = await verify(endlessFile);
  assert.equal(ev.status, 1, ev.err);
  assert.equal(JSON.parse(ev.out).total, ended.score);
  await page.click('#watchBack');

  await page.evaluate(() => window.SOLVANE.show('menu'));
  await page.click('[data-act="daily"]');
  assert.equal(await screenOf(page), 'daily');
  const record = await page.evaluate(() => JSON.stringify(window.SOLVANE.save()));
  const date = await page.evaluate(() => window.SV.dateOf(Date.now()));
  const today = await page.evaluate((d) => window.SV.daily(d), date);
  assert.equal(await page.textContent('#dailyRiver'), `#${await page.evaluate((d) => window.SV.dailyNumber(d), date)} · ${date}`);
  assert.match(await page.textContent('#dailyNext'), /^Sông mới sau \d{1,2}:\d\d:\d\d$/);
  assert.equal(await page.isHidden('#dailyShareBox'), true, 'nothing to share before the day\'s first game');
  await page.click('[data-screen="daily"] [data-act="dailyPlay"]');
  const game = await page.evaluate(() => ({ river: window.SOLVANE.game.level.code, seed: window.SOLVANE.game.seed, sky: window.SOLVANE.game.sky }));
  assert.deepEqual(game, today);
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await playOut(page, 0.55);
  const end = await gameEnd(page);
  const total = await page.evaluate(() => window.SOLVANE.archive.last.score);
  assert.equal(await page.textContent('#resText'), 'Ván này được tính cho hôm nay.');
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#resWatch').hidden, document.querySelector('#resShare').hidden]), [false, false]);
  assert.equal(await page.evaluate(() => JSON.stringify(window.SOLVANE.save())), record, 'the record is untouched');

  // Played again the same day: practice, marked so in its claim.
  await page.click('#resMain');
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
  await playOut(page, null);
  assert.equal(await page.textContent('#resText'), 'Ván luyện tập: mỗi ngày chỉ ván đầu tiên được tính.');
  assert.equal(await page.isHidden('#resShare'), true);
  assert.deepEqual(await page.evaluate(() => [window.SOLVANE.archive.last.claim.daily, window.SOLVANE.archive.last.claim.practice]), [date, true]);

  await page.click('[data-screen="result"] [data-act="quit"]');
  await page.click('[data-screen="menu"] [data-act="daily"]');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#dailyTop li').length), 2);
  assert.match(await page.textContent('#dailyFirst'), new RegExp(`^Ván tính điểm hôm nay: ${total.toLocaleString('vi')} điểm, `));
  assert.equal(await page.textContent('[data-screen="daily"] [data-act="dailyPlay"]'), 'Chơi luyện tập');
  // The share text: number, date, result and a row of lanterns, nothing of the river.
  const share = await page.inputValue('#dailyShare');
  assert.match(share, new RegExp(`^Sông hôm nay #\\d+ · ${date}\n(✓|✗) [\\d.]+ · \\d+:\\d\\d\n[●○]{10}$`));
  const name = await page.textContent('#dailyName');
  assert.ok(name && !share.includes(name) && !share.includes(today.river), share);
  await page.click('[data-screen="daily"] [data-act="shareDaily"]');
  await page.waitForFunction(() => !document.querySelector('#note').hidden);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), share);

  // The day's counted game is the one watched and saved; its file says its date, and the
  // verifier confirms it like any other claim: won (0) or a real game not won (1).
  await page.click('#dailyWatch');
  assert.equal(await screenOf(page), 'watch');
  assert.deepEqual(await replayTo(page, null), end);
  await page.click('#watchBack');
  assert.equal(await screenOf(page), 'daily');
  const file = await saved(page, '#dailySave');
  const claim = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual([claim.daily, claim.practice, claim.river], [date, undefined, today.river]);
  const v = await verify(file);
  assert.equal(v.status, end.state === 'won' ? 0 : 1, v.err);
  assert.equal(JSON.parse(v.out).total, total);
  // Named as another day's daily, it is refused.
  writeFileSync(file, JSON.stringify({ ...claim, daily: '2027-01-01' }));
  const other = await verify(file);
  assert.equal(other.status, 3);
  assert.equal(other.err.trim(), 'verify: daily: not the daily river of 2027-01-01');
  await tab.end();
});

test('an app shell hands the store over in SOLVANE_RUNS and is sent every change as a runs message of its own', { timeout: 60000 }, async () => {
  const good = JSON.parse(readFileSync(path.join(ROOT, 'test/rules/fixtures/sim-claim-level0.json'), 'utf8'));
  const runs = { best: { 1: { claim: { ...good, level: 1 }, score: 900, points: 900, time: 40, date: '2026-12-29', won: true, night: false } }, wins: {}, days: {}, streak: null };
  const tab = await home.open({}, {
    init: (p) => p.addInitScript((text) => {
      window.__sent = [];
      window.webkit = { messageHandlers: { solvane: { postMessage: (m) => window.__sent.push(JSON.parse(JSON.stringify(m))) } } };
      window.SOLVANE_RUNS = text;
    }, JSON.stringify(runs)),
  });
  const { page } = tab;
  await page.evaluate(() => { window.SOLVANE.save().unlocked = 2; window.SOLVANE.show('levels'); });
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#grid .minis button')].map((b) => `${b.dataset.act} ${b.dataset.v}`)), ['watchBest 1', 'best 1']);
  assert.equal(await page.evaluate(() => localStorage.getItem('solvane-runs')), null);
  await page.evaluate(() => {
    window.__sent.length = 0;
    const S = window.SOLVANE;
    S.play(0);
    S.game.score = 2000;
    S.game.state = 'won';
    S.finish();
  });
  const sent = await page.evaluate(() => window.__sent.filter((m) => 'runs' in m));
  assert.equal(sent.length, 1);
  const stored = JSON.parse(sent[0].runs);
  assert.deepEqual(Object.keys(stored.best), ['0', '1']);
  assert.equal(stored.best[0].score, await page.evaluate(() => window.SOLVANE.save().best[0]), 'the run that set the best score');
  assert.equal(await page.evaluate(() => localStorage.getItem('solvane-runs')), null, 'nothing in local storage under a shell');
  // A refusal the shell reports is said on the page.
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('solvane:stored', { detail: { store: 'runs', ok: false, cause: 'disk full' } })));
  assert.equal(await page.textContent('#note'), 'Không lưu được các ván đã chơi.');
  await tab.end();
});
