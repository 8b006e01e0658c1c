// Frame pacing as a player sees it: the real launcher serves the game and Debian's Chromium
// without a GPU (--disable-gpu) opens its page; the bot plays at skill 0.45 on the three-river
// level 39 with a full river, under every sky by day and by night, and the intervals between
// animation frames are sampled for a few seconds each. Then the frames of level starts. First
// headless at 1280 x 720, then (when Xvfb is installed) in a real 1920 x 1080 window, every
// night sky and a clear and a stormy day. All figures are ratios to a clear day of the same
// run. Goals: every night sky's mean within 1.15x of the day's, p95 within 1.5x of the day's
// median; no frame interval from the press that starts a level over 3x the day's median, for
// a level baked ahead, one not, and the first of a page (timed in browsers of its own, with
// and without the page's early ask for audio devices); at 1920 x 1080 the worst case's median
// at most 33 ms. Then boards on against boards off, in one browser: a second
// launcher pointed with --board at a real board where its player is signed in, its finished
// games sent as they end, and once more with that board gone (the outbox trying again);
// goal: within the noise of boards off. SECONDS sets the sampling time per case (default 5).
// PIN=1 holds the quality step on its top rung, to time the full-quality renderer itself.
// PARTS picks what runs, a comma list of skies, starts, boards and window (default all of them).
// BEFORE names a folder holding an earlier tree's game/ (say, `git archive main game | tar -x
// -C DIR`), served as it stands (a second launcher would hand its window over to the first):
// the skies and the window are then timed on its page and this build's, each case on both in
// turns, so that both meet the same load; each version's ratios are to its own clear day.
// Figures are printed, never asserted. Needs the launcher and the board built (make build board).
import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { launch, serve } from '../../test/lib/browser.mjs';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { dataDir, startLauncher } from '../../test/e2e/lib.mjs';

const BEFORE = process.env.BEFORE || '';
import { startBoard } from '../../test/board/lib.mjs';

const SECONDS = Number(process.env.SECONDS || 5);
const PIN = process.env.PIN === '1';
const PARTS = new Set((process.env.PARTS || 'skies,starts,boards,window').split(','));
const LEVEL = 38;
const SKIES = [['clear', 0], ['rain', 1], ['storm', 2], ['wind', 3]];
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)] || 0; };
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * p))] || 0; };
const f = (v) => v.toFixed(1).padStart(5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page side: frame timestamps, a full river on the bench level, and a start at a chosen look.
function instrument() {
  const raf = window.requestAnimationFrame.bind(window);
  window.__stamps = [];
  // Held (__hold), the page draws nothing while another page is timed.
  window.requestAnimationFrame = (cb) => raf(function tick(now) {
    if (window.__hold) { raf(tick); return; }
    window.__stamps.push(now);
    cb(now);
  });
  // Plays `index` at the wanted look (night or day) and sky with the bot: the shell chooses the
  // look itself, never more than three alike in a row, so it is asked again until it matches.
  window.__go = (index, night, sky, seed) => {
    const S = window.SOLVANE;
    for (let k = 0; k < 8; k++) {
      S.play(index);
      if (!!S.game.level.glow === night) break;
    }
    if (sky !== null) S.weather(sky);
    S.setBot(new S.Bot(S.game, 0.45, seed));
  };
}

async function openGame(browser, url, size, init = null) {
  const context = await browser.newContext({ viewport: size });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(instrument);
  if (init) await page.addInitScript(init);
  // The bench level starts with a full river: its record, as the catalogue module is served.
  await page.route('**/js/rules/levels.js', async (route) => {
    const res = await route.fetch(), text = await res.text();
    const was = /(export function level\(i\) \{[^}]*?\n    start: )tune\.start,/;
    if (!was.test(text)) throw new Error('the level record no longer reads its start as the bench expects');
    await route.fulfill({ response: res, body: text.replace(was, '$1i === 39 - 1 ? 0.8 : tune.start,') });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game, null, { timeout: 30000 });
  await page.evaluate((pin) => {
    window.SOLVANE.save().unlocked = 40;
    if (pin) SV.Pace.prototype.frame = () => false;
  }, PIN);
  return { page, context, errors };
}

// Intervals over SECONDS of play at one look and sky; a lost or won game is started again.
async function sample(page, night, sky) {
  const out = [];
  let seed = 1;
  await page.evaluate(([n, s, sd]) => window.__go(39 - 1, n, s, sd), [night, sky, seed]);
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 30000 });
  await sleep(sky ? 3500 : 1000); // rain and fog build up over three seconds
  const end = Date.now() + SECONDS * 1000;
  while (Date.now() < end) {
    await page.evaluate(() => { window.__stamps.length = 0; });
    await sleep(1000);
    const got = await page.evaluate(() => {
      const S = window.SOLVANE, st = window.__stamps;
      const d = [];
      for (let i = 1; i < st.length; i++) d.push(st[i] - st[i - 1]);
      return { d, width: S.view.cv.width, playing: S.game.state === 'play' && !document.querySelector('.screen:not([hidden])') };
    });
    out.push(...got.d);
    out.width = got.width;
    if (!got.playing) {
      seed += 1;
      await page.evaluate(([n, s, sd]) => window.__go(39 - 1, n, s, sd), [night, sky, seed]);
      await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 30000 });
      await sleep(sky ? 3500 : 1000);
    }
  }
  return out;
}

// The longest frame interval in the second from a press on `button` (held 80 ms, as a
// player's click is) that starts a level: the press's and the click's own work included.
// Hovered, the pointer rests on the button a moment first, as a player's does, so the level
// under it is baked ahead; unhovered, the button is clicked by script with no pointer at all,
// so nothing could be baked ahead.
async function startFrames(page, prepare, button, hover = true, arg = null) {
  await page.evaluate(prepare, arg);
  await sleep(500);
  if (hover) {
    await page.hover(button);
    await sleep(1000);
  }
  await page.evaluate(() => { window.__stamps.length = 0; });
  if (hover) await page.click(button, { delay: 80 });
  else await page.evaluate((b) => document.querySelector(b).click(), button);
  await sleep(1000);
  return page.evaluate(() => {
    const st = window.__stamps;
    let worst = 0;
    for (let i = 1; i < st.length; i++) worst = Math.max(worst, st[i] - st[i - 1]);
    return worst;
  });
}

// Each case sampled on page. With `pair` (the browser, this build's and the earlier build's
// addresses and the window size), on a page of each build opened for the case alone instead,
// the earlier's first, while page is held; the earlier's rows are the result's `before`.
// Two pages drawing at once in one window would share its frames.
async function looks(page, cases, pair = null) {
  const rows = [], old = [];
  if (pair) await page.evaluate(() => { window.__hold = true; });
  for (const [night, name, sky] of cases) {
    for (const [url, out] of pair ? [[pair.before, old], [pair.now, rows]] : [[null, rows]]) {
      const own = url ? await openGame(pair.browser, url, pair.size) : null;
      const d = await sample(own ? own.page : page, night, sky);
      if (own) await own.context.close();
      out.push({ name: `${night ? 'night' : 'day'} ${name}`, med: median(d), mean: d.reduce((a, b) => a + b, 0) / (d.length || 1), p95: pct(d, 0.95), n: d.length, width: d.width });
    }
  }
  if (pair) {
    await page.evaluate(() => { window.__hold = false; });
    rows.before = old;
  }
  return rows;
}

function print(rows) {
  if (rows.before) {
    console.log('  the earlier build (BEFORE):');
    print(rows.before);
    console.log('  this build:');
  }
  // Medians fall on whole display frames (16.7, 33.3, 50 ms); the mean shows a change within one.
  const day = rows[0].med, dayMean = rows[0].mean;
  for (const r of rows) {
    console.log(`  ${r.name.padEnd(12)} median ${f(r.med)} ms (${(r.med / day).toFixed(2)}x day)  mean ${f(r.mean)} ms (${(r.mean / dayMean).toFixed(2)}x)  p95 ${f(r.p95)} ms (${(r.p95 / day).toFixed(2)}x the day's median)  ${r.n} frames, canvas ${r.width} px wide at the end`);
  }
  return day;
}

// The first level of a page: its menu's main button, the first press on a page of a browser
// of its own (as the launcher opens one), before anything else has warmed it.
// Cold, the page cannot ask the browser for its audio devices ahead of the press, so the
// browser starts its audio side only when the press makes the first audio context.
async function firstStart(url, cold) {
  const browser = await launch();
  try {
    const { page, errors } = await openGame(browser, url, { width: 1280, height: 720 },
      cold ? () => { navigator.mediaDevices.enumerateDevices = () => Promise.resolve([]); } : null);
    await sleep(1500);
    const ms = await startFrames(page, () => {}, '[data-screen="menu"] .main');
    if (errors.length) console.error(errors.join('\n'));
    return ms;
  } finally {
    await browser.close();
  }
}

// Boards off (the first launcher) against boards on, cases taken in turn so that drift in the
// machine's load falls on both alike.
async function worldBoards(browser) {
  const board = await startBoard({ workers: 2 });
  const onDir = dataDir();
  const p = await board.player('bench');
  writeFileSync(path.join(onDir, 'world.json'), JSON.stringify({
    address: board.url, player: { id: p.id, secret: p.secret, name: p.name, board: `${board.url}/` }, outbox: [], sent: {},
  }));
  const on = await startLauncher(onDir, ['--board', board.url]);
  try {
    const offPage = await openGame(browser, launcher.url, { width: 1280, height: 720 });
    const onPage = await openGame(browser, on.url, { width: 1280, height: 720 });
    const rows = [];
    for (const [what, page, down] of [['off', offPage, false], ['on', onPage, false], ['off', offPage, false], ['gone', onPage, true]]) {
      if (down) await board.kill('SIGTERM');
      const [r] = await looks(page.page, [[false, 'clear', 0]]);
      rows.push({ ...r, name: `board ${what}` });
    }
    console.log('frame intervals with the world board on and off (day, clear; ratios to boards off)');
    print(rows);
    console.log(`  the board-on window at the end: ${await onPage.page.evaluate(() => document.querySelector('#worldLine').textContent || 'nothing waiting')}`);
    for (const x of [offPage, onPage]) { if (x.errors.length) console.error(x.errors.join('\n')); await x.context.close(); }
  } finally {
    await on.stop();
    await board.stop();
  }
}

const dir = dataDir();
const launcher = await startLauncher(dir);
const earlier = BEFORE ? await serve(path.resolve(BEFORE)) : null;
if (earlier) earlier.url += '/game/';
let xvfb = null;
try {
  // The first level of a page, in turns with and without the audio devices asked ahead.
  const firsts = { warm: [], cold: [] };
  for (let k = 0; PARTS.has('starts') && k < 3; k++) {
    firsts.warm.push(await firstStart(launcher.url, false));
    firsts.cold.push(await firstStart(launcher.url, true));
  }
  const browser = await launch();
  try {
    const { page, context, errors } = await openGame(browser, launcher.url, { width: 1280, height: 720 });
    console.log(`frame intervals${PIN ? ' (quality step held on its top rung)' : ''}, headless Chromium --disable-gpu 1280x720, level ${LEVEL + 1} (three rivers, full), bot 0.45, ${SECONDS} s per case`);
    // A clear day always: every figure is a ratio to it.
    const cases = [[false, 'clear', 0]];
    if (PARTS.has('skies')) for (const night of [false, true]) for (const [name, sky] of SKIES) if (night || sky) cases.push([night, name, sky]);
    const day = print(await looks(page, cases, earlier && { browser, now: launcher.url, before: earlier.url, size: { width: 1280, height: 720 } }));

    const starts = [];
    if (PARTS.has('starts')) {
      // Levels not played before in this run, so that no scene is in the cache already.
      const grid = (tab) => { window.SOLVANE.show('levels'); document.querySelector(`.tabs [data-v="${tab}"]`).click(); };
      starts.push(['level button, hovered', await startFrames(page, grid, '#grid button[data-v="34"]', true, 3)]);
      starts.push(['level button, no pointer', await startFrames(page, grid, '#grid button[data-v="26"]', false, 2)]);
      starts.push(['next level', await startFrames(page,
        () => { const S = window.SOLVANE; S.play(30); S.game.state = 'won'; S.finish(); },
        '#resMain')]);
      starts.push(['restart', await startFrames(page,
        () => { window.SOLVANE.play(32); window.SOLVANE.pause(); },
        '[data-screen="pause"] [data-act="restart"]')]);
      starts.unshift(['first of a page', Math.max(...firsts.warm)]);
    }
    for (const [what, ms] of starts) console.log(`  start: ${what.padEnd(24)} worst interval ${f(ms)} ms (${(ms / day).toFixed(2)}x the day's median)`);
    if (starts.length) {
      const list = (a) => a.map((ms) => ms.toFixed(1)).join(', ');
      console.log(`  first of a page, three browsers each: ${list(firsts.warm)} ms; with no devices asked ahead: ${list(firsts.cold)} ms`);
    }
    if (errors.length) console.error(errors.join('\n'));
    await context.close();
    if (PARTS.has('boards')) await worldBoards(browser);
  } finally {
    await browser.close();
  }

  // A real window at 1920 x 1080 on a virtual screen of its own.
  let display = null;
  try { execFileSync('which', ['Xvfb'], { stdio: 'ignore' }); display = `:${90 + (process.pid % 9)}`; } catch { /* no Xvfb */ }
  if (display && PARTS.has('window')) {
    xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    for (let k = 0; k < 50 && !existsSync(`/tmp/.X11-unix/X${display.slice(1)}`); k++) await sleep(100);
    process.env.DISPLAY = display;
    const win = await launch({ headless: false, args: ['--window-position=0,0', '--window-size=1920,1080', '--start-fullscreen'] });
    try {
      const { page, context } = await openGame(win, launcher.url, { width: 1920, height: 1080 });
      console.log(`frame intervals${PIN ? ' (top rung)' : ''}, a 1920x1080 window under Xvfb, --disable-gpu (goals: every night's mean within 1.15x the day's, p95 within 1.5x the day's median; worst median <= 33 ms)`);
      print(await looks(page, [[false, 'clear', 0], ...SKIES.map(([name, sky]) => [true, name, sky]), [false, 'storm', 2]], earlier && { browser: win, now: launcher.url, before: earlier.url, size: { width: 1920, height: 1080 } }));
      await context.close();
    } finally {
      await win.close();
    }
  }
} finally {
  if (xvfb) xvfb.kill('SIGTERM');
  if (earlier) await earlier.close();
  await launcher.stop();
}
