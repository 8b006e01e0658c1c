// The run store and the watch screen's seek. In node: the longest game the automatic player
// makes on each level (two skills, three seeds), forty of them as the store keeps them, its
// text against the runs endpoint's 1 MiB limit, and what a delta-and-base-36 log would save.
// In headless Chromium on the game page: seeking the longest of those games and a crowded
// five-minute game (36,000 steps) from the start to the end, back to the middle and 10 s
// ahead, through SV.Replay with the real renderer, beside the rules' own replay of the claim.
// Goals: forty longest runs well inside 1 MiB; a seek under 50 ms.
import { loadRules, RULES } from '../../test/lib/engines.mjs';
import { serve, launch } from '../../test/lib/browser.mjs';

const SV = await loadRules([...RULES, 'game/js/stores/runs.js']);
const DT = SV.DT;
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

function botGame(level, seed, skill, cap = 120 * 60 * 20) {
  const g = new SV.Game(SV.level(level), { seed, sky: SV.skyOf(level, seed) });
  const bot = new SV.Bot(g, skill, seed);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < cap) { bot.update(DT); g.update(DT); }
  return g;
}

// The store's longest case: every level's best run is its longest bot game.
const store = SV.Runs.fresh();
let longest = null;
for (let level = 0; level < SV.LEVELS; level++) {
  let top = null;
  for (const skill of [0.55, 1]) {
    for (let seed = 1; seed <= 3; seed++) {
      const g = botGame(level, seed, skill);
      if (!top || g.nhatKy.length > top.nhatKy.length) top = g;
    }
  }
  const claim = SV.claimOf(top);
  store.best[level] = { claim, score: top.score, points: top.score, time: top.time, date: '2026-12-30', won: top.state === 'won', night: false };
  if (!longest || claim.log.length > longest.log.length) longest = claim;
}
const text = SV.Runs.text(store);
const kept = Object.keys(SV.Runs.read(text).best).length;
// A compact log for comparison: step deltas and angles in base 36, one string per run.
const compact = (log) => { let at = 0; return log.map((e) => { const d = (e[0] - at).toString(36); at = e[0]; return e.length === 1 ? d : `${d}:${e[1].toString(36)}`; }).join(','); };
const packed = JSON.stringify(Object.fromEntries(Object.entries(store.best).map(([k, r]) => [k, { ...r, claim: { ...r.claim, log: compact(r.claim.log) } }])));
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
console.log(`longest bot game: level ${longest.level + 1}, ${longest.log.length} log entries, ${(longest.last / 120).toFixed(0)} s, ${kb(JSON.stringify(longest).length)} as a claim`);
console.log(`store of 40 longest runs: ${kb(text.length)} as claims (${(100 * text.length / SV.Runs.LIMIT).toFixed(0)} % of the 1 MiB limit, ${kept} of 40 kept); a base-36 delta log would be ${kb(packed.length)} (${(packed.length / text.length).toFixed(2)}x)`);

// A five-minute game: the automatic player at low skill on a late level, cut at 36,000 steps.
let five = null;
for (let seed = 1; !five; seed++) {
  const g = botGame(29, seed, 0.4, 120 * 300);
  if (g.nhip === 120 * 300) five = SV.claimOf(g);
}
const site = await serve();
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  page.on('pageerror', (e) => console.error(String(e)));
  await page.goto(`${site.url}/game/index.html`);
  await page.waitForFunction(() => window.SOLVANE && window.SOLVANE.game);
  // The longest won game, and a busier one: a weak player whose river is full for five minutes.
  for (const [what, claim] of [['the longest bot game', longest], ['a crowded five-minute game', five]]) {
    const times = await page.evaluate((c) => {
      const r = new window.SV.Replay(window.SOLVANE.view, { event() {} });
      r.open({ claim: c, night: true });
      const out = { end: [], middle: [], start: [], ahead: [], bare: [] };
      for (let k = 0; k < 9; k++) {
        // The rules' own replay of the whole claim, for the seek's cost beside it.
        const t0 = performance.now();
        window.SV.phatLai(c.level, c.seed, c.log, c.last, c.sky);
        out.bare.push(performance.now() - t0);
        for (const [name, n] of [['start', 0], ['end', c.last], ['middle', c.last / 2], ['ahead', c.last / 2 + 1200]]) {
          const t0 = performance.now();
          r.seek(n);
          out[name].push(performance.now() - t0);
        }
      }
      return out;
    }, claim);
    const f = (a) => `median ${median(a).toFixed(1)} ms, max ${Math.max(...a).toFixed(1)} ms`;
    console.log(`seek in ${what} (${(claim.last / 120).toFixed(0)} s, ${claim.log.length} entries): start to end ${f(times.end)} (${(median(times.end) / median(times.bare)).toFixed(2)}x the rules' replay, ${median(times.bare).toFixed(1)} ms); back to the middle ${f(times.middle)}; 10 s ahead ${f(times.ahead)}`);
  }
} finally {
  await browser.close();
  await site.close();
}
