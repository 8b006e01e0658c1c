// The watch screen steered by the keyboard and by a stand-in pad: its time in minutes and
// seconds, seeks of five seconds, the jump to the next burst, the speeds, and the way out; a
// run opened over another, and the screen it was opened from live again on the way back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import { setup, screenOf, botWin, standIn } from './lib.mjs';

const home = setup();

const A = 0, B = 1, X = 2, Y = 3, LB = 4, RB = 5, RIGHT = 15;

// The step shown, the speed, whether it is paused, and the time line.
const state = (page) => page.evaluate(() => {
  const r = window.SOLVANE.archive.replay;
  return { step: r.game.nhip, speed: r.speed, paused: r.paused, time: document.querySelector('#watchSteps').textContent };
});
const clock = (steps) => `${Math.floor(steps / 120 / 60)}:${String(Math.floor(steps / 120) % 60).padStart(2, '0')}`;

test('the watch screen shows minutes and seconds and is steered by keys and by a pad: seeks of five seconds, the next burst, speeds, and back', { timeout: 180000 }, async () => {
  const tab = await home.open({}, { init: (page) => page.addInitScript(standIn) });
  const { page } = tab;
  await page.evaluate(() => window.SOLVANE.play(0));
  await botWin(page);
  // The steps of the game's bursts, found here by playing its claim through.
  const bursts = await page.evaluate(() => {
    const out = [], re = new window.SV.Rerun(window.SOLVANE.archive.last.claim, (type) => {
      if (type === 'pop' && out[out.length - 1] !== re.game.nhip) out.push(re.game.nhip);
    });
    re.runTo(Infinity);
    return out;
  });
  assert.ok(bursts.length > 5);
  const last = await page.evaluate(() => window.SOLVANE.archive.last.claim.last);

  await page.click('#resWatch');
  assert.equal(await screenOf(page), 'watch');
  await page.keyboard.press(' ');
  const at = (await state(page)).step;
  assert.equal((await state(page)).paused, true);
  assert.equal((await state(page)).time, `${clock(at)} / ${clock(last)}`);
  // Focused on the slider, the arrows still seek five seconds, not one step.
  await page.focus('#watchBar');
  const keys = [
    ['ArrowRight', { step: at + 600 }],
    ['ArrowRight', { step: at + 1200 }],
    ['ArrowLeft', { step: at + 600 }],
    ['2', { speed: 2 }],
    ['4', { speed: 4 }],
    ['1', { speed: 1 }],
  ];
  for (const [key, want] of keys) {
    await page.keyboard.press(key);
    const got = await state(page);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${key}: ${k}`);
  }
  assert.equal((await state(page)).time, `${clock(at + 600)} / ${clock(last)}`);
  // N goes to half a second before the next burst, again and again.
  let step = (await state(page)).step;
  for (let k = 0; k < 3; k++) {
    await page.keyboard.press('n');
    const next = bursts.find((b) => b - 60 > step) - 60;
    step = (await state(page)).step;
    assert.equal(step, next, `burst ${k}`);
  }
  await page.click('#watchNext');
  assert.equal((await state(page)).step, bursts.find((b) => b - 60 > step) - 60, 'the button does as N does');
  await page.keyboard.press('Escape');
  assert.equal(await screenOf(page), 'result');

  // The pad: A pauses, the shoulders and the d-pad seek, Y finds the next burst, X the speed, B leaves.
  await page.evaluate(() => window.__plug(true));
  await page.click('#resWatch');
  const press = (b) => page.evaluate((i) => window.__press(i), b);
  await press(A);
  const from = await state(page);
  assert.equal(from.paused, true);
  const presses = [
    [RB, { step: from.step + 600 }],
    [RIGHT, { step: from.step + 1200 }],
    [LB, { step: from.step + 600 }],
    [Y, { step: bursts.find((b) => b - 60 > from.step + 600) - 60 }],
    [X, { speed: 2 }],
    [X, { speed: 4 }],
    [X, { speed: 1 }],
    [A, { paused: false }],
  ];
  for (const [button, want] of presses) {
    await press(button);
    const got = await state(page);
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `button ${button}: ${k}`);
  }
  await press(B);
  assert.equal(await screenOf(page), 'result');
  await tab.end();
});

test('a run opened while another is watched at its first step gets its own time line, and the daily screen watched from counts down again on the way back', { timeout: 60000 }, async () => {
  const claim = JSON.parse(readFileSync(path.join(ROOT, 'test/rules/fixtures/sim-claim-level0.json'), 'utf8'));
  const { page, end } = await home.open({});
  // Level 1's best run, and today's counted game: a daily river's claim with no shot.
  await page.evaluate((c) => {
    const a = window.SOLVANE.archive, date = window.SV.dateOf(Date.now()), d = window.SV.daily(date);
    a.runs.best[0] = { claim: c, score: 2450, points: 1760, time: 43.6, won: true, night: false, date: '2026-12-28' };
    const first = { score: 10, time: 5, won: false };
    a.runs.days[date] = { top: [first], first, run: { claim: { river: d.river, daily: date, seed: d.seed, log: [], last: 0, sky: d.sky }, score: 10, points: 10, time: 5, date, won: false, night: false } };
    window.SOLVANE.acts.daily();
    window.SOLVANE.acts.watchBest(0);
  }, claim);
  assert.equal(await screenOf(page), 'watch');
  // Over a second of play at 1×, so that the daily screen's clock has come round while hidden.
  await page.waitForFunction(() => window.SOLVANE.archive.replay.game.nhip > 150);
  await page.keyboard.press(' ');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual(await state(page), { step: 0, speed: 1, paused: true, time: `0:00 / ${clock(claim.last)}` });
  await page.evaluate(() => window.SOLVANE.acts.watchDaily());
  assert.equal((await state(page)).time, '0:00 / 0:00');
  assert.equal(await page.$eval('#watchBar', (e) => e.max), '0');
  await page.keyboard.press('Escape');
  assert.equal(await screenOf(page), 'daily');
  const left = await page.textContent('#dailyNext');
  await page.waitForFunction((was) => document.querySelector('#dailyNext').textContent !== was, left, { timeout: 10000 });
  await end();
});
