// End-to-end helpers: start the built launcher in a fresh data folder with a stand-in browser
// first on the search path, read the page URL the launcher recorded for it, and open that URL in
// Debian's Chromium through playwright-core; or serve the repository as plain web hosting.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT, launch, serve } from '../lib/browser.mjs';

const LAUNCHER = process.env.SOLVANE_LAUNCHER || path.join(ROOT, 'build/launcher/solvane');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A data folder of its own, optionally holding a save.json.
export function dataDir(saveText) {
  const dir = mkdtempSync(path.join(tmpdir(), 'solvane-e2e-'));
  if (saveText !== undefined) writeFileSync(path.join(dir, 'save.json'), saveText);
  return dir;
}

export const readSave = (dir) => {
  try { return JSON.parse(readFileSync(path.join(dir, 'save.json'), 'utf8')); } catch { return null; }
};

export async function waitFor(check, { timeout = 15000, every = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Starts the launcher on `dir` with `args`; resolves to { url, stop } once it has "opened" the browser.
export async function startLauncher(dir, args = []) {
  const bin = path.join(dir, 'bin');
  mkdirSync(bin, { recursive: true });
  const argsFile = path.join(dir, 'browser-args.txt');
  rmSync(argsFile, { force: true });
  const standIn = path.join(bin, 'microsoft-edge');
  writeFileSync(standIn, `#!/bin/sh\nprintf '%s\\n' "$@" > "${argsFile}.part" && mv "${argsFile}.part" "${argsFile}"\n`);
  chmodSync(standIn, 0o755);
  const child = spawn(LAUNCHER, args, {
    // SOLVANE_BOARD (a world board's address to the launcher) is the board tests' binary here.
    env: { ...process.env, SOLVANE_BOARD: '', SOLVANE_DIR: dir, DISPLAY: process.env.DISPLAY || ':0', PATH: `${bin}:${process.env.PATH}` },
    stdio: 'ignore',
  });
  let exited = null;
  child.on('exit', (code) => { exited = code ?? 'signal'; });
  await waitFor(() => existsSync(argsFile) || exited !== null, { timeout: 10000, what: 'the launcher to start the browser' });
  if (exited !== null) throw new Error(`launcher exited with ${exited}`);
  const given = readFileSync(argsFile, 'utf8').trim().split('\n');
  // The window opens the data folder's forwarder file; the page's own address is in launcher.url.
  if (given[0] !== `--app=file://${dir}/launcher.html`) throw new Error(`unexpected browser arguments ${given.join(' ')}`);
  return {
    url: readFileSync(path.join(dir, 'launcher.url'), 'utf8'),
    stop: async () => {
      if (exited !== null) return;
      child.kill('SIGTERM');
      await waitFor(() => exited !== null, { timeout: 5000, what: 'the launcher to stop' }).catch(() => child.kill('SIGKILL'));
    },
  };
}

// Where the game of one test file lives, and one browser for it, from before its first test to
// after its last: the launcher started on the data folder `dir`, or with no `dir` the repository
// on plain web hosting. The fields fill in once the tests run; a test may put a new launcher in
// `launcher`, and the one there at the end is stopped.
export function setup(dir) {
  const home = {
    launcher: null, site: null, browser: null,
    get url() { return home.launcher ? home.launcher.url : `${home.site.url}/game/index.html`; },
    // A page on the game, its scripts started and the helpers below installed; `init` runs
    // before the first load. The browser prefers Vietnamese unless the options say otherwise,
    // so a first run speaks the language these tests read. `end()` asserts that the page reported no error, then closes it.
    async open(contextOptions = {}, { init } = {}) {
      const context = await home.browser.newContext({ viewport: { width: 1280, height: 720 }, locale: 'vi-VN', ...contextOptions });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
      if (init) await init(page);
      await page.goto(home.url);
      try {
        await started(page);
      } catch (e) {
        e.message += ` (page errors: ${JSON.stringify(errors)})`;
        throw e;
      }
      const close = () => context.close();
      return {
        page, context, errors, close,
        reload: async () => { await page.reload(); await started(page); },
        // A second window on the game in the same browser, its errors counted with the first's.
        another: async () => {
          const other = await context.newPage();
          other.on('pageerror', (e) => errors.push(String(e)));
          await other.goto(home.url);
          await started(other);
          return other;
        },
        end: async () => { assert.deepEqual(errors, []); await close(); },
      };
    },
  };
  before(async () => {
    if (dir) home.launcher = await startLauncher(dir);
    else home.site = await serve();
    home.browser = await launch();
  });
  after(async () => {
    if (home.browser) await home.browser.close();
    if (home.launcher) await home.launcher.stop();
    if (home.site) await home.site.close();
  });
  return home;
}

// Once a page's scripts have started: the helpers below installed (again after a reload).
// A minute: on two loaded cores a new profile's first page can take half of it to start.
export async function started(page) {
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game, null, { timeout: 60000 });
  await helpers(page);
}

// Page-side helpers:
//  __ff(n, skill): an automatic player that also runs n extra rule steps per step, so that
//  a level plays out in a few seconds of wall time; skill null gives a player that never shoots.
//  It goes through the frame loop: for tests of what the loop does on the way.
//  __step(skill, until, seed): the automatic player and the rules stepped at once, in the frame
//  loop's order but with no frame between, until `until(game)` holds (by default the game's
//  end); returns the game's state. A game that never gets there is an error, not a hang.
//  __screen(): the name of the screen shown, or null.
function helpers(page) {
  return page.evaluate(() => {
    window.__step = (skill = 1, until = (g) => g.state === 'won' || g.state === 'lost', seed = 3) => {
      const S = window.SOLVANE;
      const g = S.game;
      const bot = skill === null ? null : new S.Bot(g, skill, seed);
      S.setBot(null);
      // Two hours of play: the longest game a claim may hold.
      for (let n = 0; !until(g); n++) {
        if (n === 864000) throw new Error(`the game did not get there (state ${g.state})`);
        if (bot) bot.update(SV.DT);
        g.update(SV.DT);
      }
      return g.state;
    };
    window.__ff = (n = 12, skill = 1, seed = 3) => {
      const S = window.SOLVANE;
      const g = S.game;
      const real = skill === null ? null : new S.Bot(g, skill, seed);
      S.setBot({
        update(dt) {
          for (let k = 0; k < n; k++) {
            if (real) real.update(dt);
            g.update(dt);
          }
          if (real) real.update(dt);
        },
      });
    };
    window.__screen = () => {
      const s = [...document.querySelectorAll('.screen')].find((e) => !e.hidden);
      return s ? s.dataset.screen : null;
    };
  });
}

export const screenOf = (page) => page.evaluate(() => window.__screen());
export const waitScreen = (page, name, timeout = 60000) =>
  page.waitForFunction((n) => window.__screen() === n, name, { timeout });

// A level in play, past its opening, with no automatic player.
export async function playing(page, index = 0) {
  await page.evaluate((i) => window.SOLVANE.play(i), index);
  await page.waitForFunction(() => window.SOLVANE.game.state === 'play', null, { timeout: 20000 });
}

// What the player's hands change: the aim, the two carried lanterns and the shots fired.
export const shooter = (page) => page.evaluate(() => {
  const g = window.SOLVANE.game;
  return { angle: g.shooter.angle, cur: g.shooter.cur, next: g.shooter.next, shots: g.stats.shots };
});

// After `n` more frames of the page: long enough for the frame loop to have done what it would.
export const frames = (page, n) => page.evaluate((k) => new Promise((done) => {
  const next = () => (k-- <= 0 ? done() : requestAnimationFrame(next));
  requestAnimationFrame(next);
}), n);

// Once the boat can fire again after a shot.
export const cooled = (page) => page.waitForFunction(() => window.SOLVANE.game.shooter.cool === 0);

// Makes the two carried lanterns differ, so that a swap shows.
export const unlike = (page) => page.evaluate(() => {
  const s = window.SOLVANE.game.shooter;
  if (s.cur === s.next) s.next = (s.cur + 1) % window.SOLVANE.game.colors;
});

// Client pixels {x, y} of a board point, through the canvas and its view margins.
export const clientPoint = (page, x, y) => page.evaluate(([bx, by]) => {
  const r = document.querySelector('#cv').getBoundingClientRect();
  const v = window.SOLVANE.view;
  return { x: r.left + ((bx + v.mx) / (SV.W + 2 * v.mx)) * r.width, y: r.top + ((by + v.my) / (SV.H + 2 * v.my)) * r.height };
}, [x, y]);

// A won result without playing the level out.
export const quickWin = (page, index = 0) => page.evaluate((i) => {
  const S = window.SOLVANE;
  S.play(i);
  S.game.score = 2000;
  S.game.state = 'won';
  S.finish();
}, index);

// The current game played to its end at once (skill null: nobody shoots, so the river runs
// out) and its result shown without the result delay; resolves to the game's state.
export const playOut = (page, skill = 1) => page.evaluate((k) => {
  const state = window.__step(k);
  window.SOLVANE.finish();
  return state;
}, skill);

// Plays the current level with the automatic player at full skill until it is won (the bot
// wins the first levels nearly always; a rare loss is retried in the same run). Stepped at
// once unless `framed`: then through the frame loop, at 13 rule steps a frame, and its
// result delay.
export async function botWin(page, { tries = 3, onRetry = async () => {}, framed = false } = {}) {
  for (let k = 1; ; k++) {
    if (framed) {
      await page.evaluate(() => window.__ff(12, 1));
      await waitScreen(page, 'result', 100000);
    } else await playOut(page);
    if (await page.evaluate(() => window.SOLVANE.game.state === 'won')) return;
    if (k === tries) throw new Error(`the automatic player lost ${tries} times`);
    await page.click('#resMain');
    await onRetry();
  }
}

// A stand-in gamepad of the standard mapping, installed before the page loads
// (page.addInitScript(standIn)), and page helpers: __plug(on), __hold(button or null, axes),
// __press(i), each resolving a few frames later so that the page has read the pad.
export function standIn() {
  const pad = {
    id: 'stand-in', index: 0, connected: true, mapping: 'standard',
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })), axes: [0, 0, 0, 0],
  };
  let on = false;
  navigator.getGamepads = () => (on ? [pad] : [null]);
  const frames = (n) => new Promise((done) => {
    const next = () => (n-- <= 0 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  });
  window.__plug = (yes) => {
    on = yes;
    window.dispatchEvent(new Event(yes ? 'gamepadconnected' : 'gamepaddisconnected'));
    return frames(2);
  };
  window.__hold = (button, axes) => {
    pad.buttons.forEach((b, i) => { b.pressed = i === button; b.value = i === button ? 1 : 0; });
    pad.axes = axes || [0, 0, 0, 0];
    return frames(3);
  };
  window.__press = async (button) => { await window.__hold(button); await window.__hold(null); };
}
