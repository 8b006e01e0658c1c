// Screenshots of every screen of the game in both languages, at 1920 x 1080 and on an
// emulated phone held sideways (plus the phone upright, for the rotate hint), into
// build/screens/. The world board's screens read a real board (build/board/solvane-board)
// started for the run on a temporary database and filled with a few players' games. Usage: node tools/screens.mjs [--headed] [--only=name,name] (headed needs a
// display, e.g. xvfb-run -a).
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT, serve, launch } from '../test/lib/browser.mjs';
import { startBoard, dailyClaim, levelClaim, SV as RULES } from '../test/board/lib.mjs';

const OUT = path.join(ROOT, 'build/screens');
mkdirSync(OUT, { recursive: true });

// A player well into the game: two nights open, most levels of the first won (the tenth not yet, so its win opens night two), both high scores set.
const RECORD = {
  unlocked: 14, nights: 4, high: 48250, endless: 12800, music: 0.6, sfx: 0.8,
  best: { 0: 2450, 1: 3120, 2: 3890, 3: 4210, 4: 4400, 5: 4730, 6: 5020, 7: 5310, 8: 5900, 10: 2690, 11: 3500, 12: 4100 },
};

// Its kept runs: level 1's best run (a stored claim), the last wins of a few levels, and
// today's daily table with its counted result; the date is filled in by the page.
const CLAIM = JSON.parse(readFileSync(path.join(ROOT, 'test/rules/fixtures/sim-claim-level0.json'), 'utf8'));
const RUN = { claim: CLAIM, score: 2450, points: 1760, time: 43.6, won: true, night: false };
const wins = (list) => list.map(([score, time, date]) => ({ score, time, won: true, date }));
const RUNS = {
  best: { 0: { ...RUN, date: '2026-12-28' } },
  wins: {
    0: wins([[2210, 51, '2026-12-30'], [2450, 43.6, '2026-12-28'], [1980, 58, '2026-12-21']]),
    1: wins([[3120, 66, '2026-12-22']]),
  },
  days: {},
  streak: null,
};
const DAILY = [[6420, 212, true], [5810, 240, true], [3300, 145, false], [2120, 98, false]];

// The world board: players with today's daily and level 1 played, rivers published; the page's
// player is the third.
const board = await startBoard({ workers: 2 });
const WORLD = { outbox: [], sent: {} };
{
  const today = new Date().toISOString().slice(0, 10);
  const names = ['Lan Anh', 'Minh', 'Hà Phương', 'kestrel', 'Tuấn_92', 'Mai'];
  for (const [i, name] of names.entries()) {
    const p = await board.player(name);
    await board.claim(p.secret, { ...dailyClaim(today, 3 + i), daily: today });
    await board.claim(p.secret, levelClaim(0, 11 + i));
    if (i < 3) {
      const river = { ...RULES.riverOfLevel(6 + 9 * i), name: ['Ngã ba sông', 'Sông Trăng', 'Đêm gió'][i] };
      await board.call('POST', '/v1/rivers', { body: { code: RULES.riverCode(river), name: river.name }, secret: p.secret });
    }
    if (i === 2) Object.assign(WORLD, { address: board.url, player: { id: p.id, secret: p.secret, name, board: `${board.url}/` } });
  }
}

const DEVICES = {
  desktop: { viewport: { width: 1920, height: 1080 } },
  phone: { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
};

// Each shot: a name and what to do in the page before taking it (runs in the page).
const SHOTS = [
  ['menu', () => window.SOLVANE.show('menu')],
  ...[0, 1, 2, 3].map((n) => [`levels-night${n + 1}`, (k) => {
    window.SOLVANE.show('levels');
    document.querySelector(`.tabs [data-v="${k}"]`).click();
  }, n]),
  ['help', () => window.SOLVANE.show('help')],
  ['settings', () => window.SOLVANE.show('settings')],
  // The gentle river shown on, set in the record without storing it, so later shots play as before.
  ['settings-gentle', () => { window.SOLVANE.save().gentle = true; window.SOLVANE.show('settings'); }],
  // A save the shell could not store: the notice at the foot of the screens.
  ['unsaved', () => {
    window.SOLVANE.show('levels');
    window.dispatchEvent(new CustomEvent('solvane:stored', { detail: { store: 'save', ok: false, cause: 'full' } }));
  }],
  // A newer window of the game has said it opened: this one is held.
  ['elsewhere', () => new BroadcastChannel('solvane-window').postMessage({ opened: true })],
  ['river', () => window.SOLVANE.play(4)],
  ['play', () => { window.SOLVANE.play(12); }, null, 5000],
  ['pause', () => { window.SOLVANE.play(12); window.SOLVANE.pause(); }, null, 3000],
  // The first level's lesson (asked for again, as under How to play): its first step once the
  // game has begun, its second after the first shot; and a shot before the start.
  ['lesson-shoot', () => { const S = window.SOLVANE; S.save().lesson = false; S.play(0); }, null, 5500],
  ['lesson-swap', () => {
    const S = window.SOLVANE;
    S.save().lesson = false;
    S.play(0);
    const shot = setInterval(() => {
      const g = S.game, s = g.shooter;
      if (g.state !== 'play') return;
      clearInterval(shot);
      g.fire();
      if (s.cur === s.next) s.next = (s.cur + 1) % g.colors;
    }, 50);
  }, null, 6000],
  // Large text (chosen in the settings and kept, so the next shot chooses normal text again).
  ['lesson-large', () => {
    const S = window.SOLVANE;
    S.show('settings');
    document.querySelector('[data-v="text:large"]').click();
    S.save().lesson = false;
    S.play(0);
  }, null, 5500],
  ['early', () => {
    window.SOLVANE.show('settings');
    document.querySelector('[data-v="text:normal"]').click();
    window.SOLVANE.play(0);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
  }, null, 350],
  ['result-won', () => { const S = window.SOLVANE; S.play(SV.PER_NIGHT - 1); S.game.score = 5260; S.game.state = 'won'; S.finish(); }],
  // A gold medal beating level 1's silver best, then a gentle river's win of level 3.
  ['result-medal', () => { const S = window.SOLVANE; S.play(0); S.game.score = 2900; S.game.state = 'won'; S.finish(); }],
  ['result-gentle', () => {
    const S = window.SOLVANE;
    S.save().gentle = true;
    S.play(2);
    S.save().gentle = false;
    S.game.score = 3000; S.game.state = 'won'; S.finish();
  }],
  ['result-last', () => { const S = window.SOLVANE; S.play(SV.LEVELS - 1); S.game.score = 7710; S.game.state = 'won'; S.finish(); }],
  ['result-endless', () => { const S = window.SOLVANE; S.play(3, true); S.game.score = 14100; S.game.wave = 7; S.game.state = 'lost'; S.finish(); }],
  ['watch', () => {
    const A = window.SOLVANE.archive;
    A.watch(A.runs.best[0]);
    A.replay.seek(A.replay.last * 0.45);
  }, null, 1200],
  ['best-results', () => window.SOLVANE.acts.best(0)],
  // Today's counted game (its third-best result) as a run of today's river, for its share text.
  ['daily', () => {
    const A = window.SOLVANE.archive, date = SV.dateOf(Date.now()), d = SV.daily(date);
    const claim = { river: d.river, daily: date, seed: d.seed, log: [], last: 0, sky: d.sky };
    A.runs.days[date].run = { claim, score: 3300, points: 3300, time: 145, date, won: false, night: false };
    window.SOLVANE.acts.daily();
  }],
  ['result-daily-first', () => {
    const S = window.SOLVANE;
    delete S.archive.runs.days[SV.dateOf(Date.now())];
    S.acts.dailyPlay();
    S.game.score = 4810; S.game.state = 'won'; S.finish();
  }],
  ['result-daily', () => {
    const S = window.SOLVANE;
    S.acts.dailyPlay();
    S.game.score = 4810; S.game.state = 'won'; S.finish();
  }],
  ['result-lost', () => { const S = window.SOLVANE; S.play(2); S.game.state = 'lost'; S.finish(); }],
  ['result-over', () => {
    const S = window.SOLVANE;
    for (let k = 0; k < 3; k++) { S.play(2); S.game.state = 'lost'; S.finish(); }
  }],
  // The workshop on a copy of level 13 bent to break three rules; its test table; a river in play.
  ['workshop-marks', () => {
    document.querySelector('[data-act="workshop"]').click();
    const r = SV.riverOfLevel(12);
    r.courses[0][2] = [560, 30];
    r.boat = [700, 420];
    window.SOLVANE.workshop().set(r, null);
  }],
  ['workshop-test', () => {
    document.querySelector('[data-act="workshop"]').click();
    window.SOLVANE.workshop().set(SV.riverOfLevel(4), null);
    document.querySelector('[data-ws="test"]').click();
  }, null, 6000],
  // The world board: on, the tables, the market, a game's state, publishing, then turned off.
  ['world-on', () => { window.SOLVANE.show('settings'); document.querySelector('#worldBtn').click(); }],
  ['settings-world-on', () => window.SOLVANE.show('settings')],
  ['daily-world', () => window.SOLVANE.acts.daily(), null, 1500],
  ['best-world', () => window.SOLVANE.acts.best(0), null, 1500],
  ['market', () => document.querySelector('#marketBtn').click(), null, 1500],
  ['market-board', () => {
    document.querySelector('#marketBtn').click();
    setTimeout(() => document.querySelector('#marketList [data-act="marketBoard"]').click(), 600);
  }, null, 2000],
  ['result-world', () => {
    const S = window.SOLVANE;
    S.play(0); S.game.state = 'lost'; S.finish();
  }, null, 2500],
  ['workshop-publish', () => {
    document.querySelector('[data-act="workshop"]').click();
    window.SOLVANE.workshop().set({ ...SV.riverOfLevel(20), name: 'Sông Lụa' }, null);
    document.querySelector('[data-ws="panel"][data-v="share"]').click();
  }],
  // Large text and the Clear palette (chosen in the settings, kept for the next shot).
  ['daily-world-large', () => {
    window.SOLVANE.show('settings');
    document.querySelector('[data-v="text:large"]').click();
    document.querySelector('[data-v="palette:clear"]').click();
    window.SOLVANE.acts.daily();
  }, null, 1500],
  ['market-large', () => document.querySelector('#marketBtn').click(), null, 1500],
  // Turned off here (the player stays on the board): the screen asks for a name again.
  ['world-off', () => {
    window.SOLVANE.show('settings');
    document.querySelector('[data-v="text:normal"]').click();
    document.querySelector('[data-v="palette:classic"]').click();
    document.querySelector('#worldBtn').click();
    document.querySelector('[data-act="worldOff"]').click();
  }],
  // The list panel: two rivers of the player's own and two opened from others' codes.
  ['workshop-list', () => {
    document.querySelector('[data-act="workshop"]').click();
    const w = window.SOLVANE.workshop(), code = (i, name) => SV.riverCode({ ...SV.riverOfLevel(i), name });
    w.keep.list = [{ code: code(4, 'Sông nhà mình'), at: 2 }, { code: code(12, 'Khúc quanh'), at: 1 }];
    w.keep.others = [{ code: code(20, 'Sông của Lan'), seed: 7, at: 3 }, { code: code(31, 'Bến đò xưa'), seed: 9, at: 2 }];
    document.querySelector('[data-ws="panel"][data-v="list"]').click();
  }],
  ['workshop-river-play', () => {
    document.querySelector('[data-act="workshop"]').click();
    window.SOLVANE.workshop().set({ ...SV.riverOfLevel(37), name: 'Ngã ba sông' }, null);
    document.querySelector('.wsBar [data-ws="play"]').click();
  }, null, 5000],
];

// `--only=daily,watch` takes those shots alone.
const ONLY = (process.argv.find((a) => a.startsWith('--only=')) || '').slice('--only='.length).split(',').filter(Boolean);
if (!ONLY.length) ONLY.push(...SHOTS.map(([n]) => n));

const site = await serve();
const browser = await launch({ headless: !process.argv.includes('--headed') });
let count = 0;
try {
  for (const [device, options] of Object.entries(DEVICES)) {
    for (const lang of ['vi', 'en']) {
      const context = await browser.newContext(options);
      await context.addInitScript(([rec, l, runs, run, daily, world]) => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem('solvane-world', JSON.stringify(world));
          localStorage.setItem('solvane', JSON.stringify({ ...rec, lang: l }));
          const today = new Date().toISOString().slice(0, 10);
          const top = daily.map(([score, time, won]) => ({ score, time, won }));
          runs.days[today] = { top, first: top[2] };
          runs.streak = [new Date(Date.now() - 4 * 864e5).toISOString().slice(0, 10), today];
          localStorage.setItem('solvane-runs', JSON.stringify(runs));
          sessionStorage.setItem('seeded', '1');
        }
      }, [RECORD, lang, RUNS, RUN, DAILY, WORLD]);
      const page = await context.newPage();
      page.on('pageerror', (e) => console.error(`${device} ${lang}: ${e}`));
      for (const [name, act, arg, wait = 900] of SHOTS.filter(([n]) => !ONLY || ONLY.includes(n))) {
        await page.goto(`${site.url}/game/index.html`);
        await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
        await page.evaluate(act, arg);
        await page.waitForTimeout(wait);
        await page.screenshot({ path: path.join(OUT, `${device}-${lang}-${name}.png`) });
        count++;
      }
      await context.close();
    }
  }
  // The phone upright: the menu fills the window; in play the hint to turn it shows below the board.
  const upright = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  const page = await upright.newPage();
  await page.goto(`${site.url}/game/index.html`);
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  await page.waitForTimeout(900);
  await page.screenshot({ path: path.join(OUT, 'phone-upright-vi-menu.png') });
  await page.evaluate(() => window.SOLVANE.play(0));
  await page.waitForTimeout(900);
  await page.screenshot({ path: path.join(OUT, 'phone-upright-vi-play.png') });
  count += 2;
  await upright.close();
} finally {
  await browser.close();
  await site.close();
  await board.stop();
}
console.log(`${count} screenshots in ${path.relative(process.cwd(), OUT) || OUT}`);
