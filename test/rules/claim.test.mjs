// Claims as the page keeps them: a game's claim played again step by step, its total, endless
// and daily claims, and the daily river drawn for each date.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ENGINES, runIn, runInLater } from '../lib/engines.mjs';
import { SV, DT, botGame, riverBotGame } from './fixtures/sim-games.mjs';

const lanterns = (g) => g.chains.map((c) => c.balls.map((q) => [q.color, q.s, q.power]));

test('a claim played again reaches the score, the lanterns and the end of the game it was taken from', () => {
  const games = [
    botGame(0, 4242),                                             // won
    botGame(3, 77, { steps: 120 * 30 }),                          // given up: the river runs out
    botGame(25, 8, { skill: 0.8, steps: 120 * 40 }),              // stopped in play
  ];
  // The lost game runs on while its river drains, as the page runs it before the result screen.
  while (games[1].game.state === 'play') games[1].game.update(DT);
  for (let k = 0; k < 240; k++) games[1].game.update(DT);
  assert.equal(games[0].game.state, 'won');
  assert.equal(games[1].game.state, 'lost');
  for (const { game } of games) {
    const claim = SV.claimOf(game);
    assert.equal(SV.checkClaim(claim), null);
    const re = new SV.Rerun(claim);
    re.runTo(Math.floor(claim.last / 2));
    assert.equal(re.game.nhip, Math.floor(claim.last / 2));
    re.runTo(Infinity);
    assert.ok(re.done);
    assert.equal(re.game.nhip, game.nhip);
    assert.equal(re.game.state, game.state);
    assert.equal(re.game.score, game.score);
    assert.deepEqual(lanterns(re.game), lanterns(game));
    assert.equal(re.step(), false, 'no step after the last');
    const r = SV.phatLai(claim.level, claim.seed, claim.log, claim.last, claim.sky);
    assert.equal(r.diem, game.score);
    assert.equal(r.thang, game.state === 'won');
  }
});

test('a claim is a copy: play after it is taken does not change it', () => {
  const { game } = botGame(3, 11, { steps: 120 * 20 });
  const claim = SV.claimOf(game);
  const n = claim.log.length;
  game.nhatKy[0][0] = -5;
  game.nhatKy.push([game.nhip]);
  assert.equal(claim.log.length, n);
  assert.ok(claim.log[0][0] >= 0);
});

test('the time bonus pays 12 points a second under par, to the nearest 10, and only a won game\'s total has it', () => {
  const cases = [[1600, 90, 330], [1600, 117.32, 0], [1600, 117.3, 10], [1600, 300, 0], [1600, 0, 1410], [7500, 400, 0], [7500, 100, 3430]];
  for (const [target, time, bonus] of cases) assert.equal(SV.timeBonus(target, time), bonus, `${target} at ${time}`);
  // Level 0's target is 1600; a drawn river's is its own.
  const river = SV.riverCode({ ...SV.blankRiver(), name: 'x', target: 7500 });
  const totals = [
    [{ level: 0 }, { thang: true, diem: 1700, giay: 90 }, 2030],
    [{ level: 0 }, { thang: false, diem: 1500, giay: 10 }, 1500],
    [{ river }, { thang: true, diem: 7600, giay: 100 }, 11030],
    [{ river }, { thang: false, diem: 300, giay: 100 }, 300],
  ];
  for (const [claim, result, total] of totals) assert.equal(SV.claimTotal(claim, result), total, JSON.stringify([claim, result]));
});

// A year of dates, each drawn under node, gjs and jsc side by side: its daily river and the
// tries that settled it.
const DAY2_SEED = 416809700, DAY2_NAME = 'Vũng Ngọc 2/1';
const YEAR = Array.from({ length: 365 }, (_, k) => SV.dateOfDay(SV.dayNumber('2027-01-01') + k));
const yearSnippet = `var d = ${JSON.stringify(YEAR)};
for (var i = 0; i < d.length; i++) { var got = SV.dailyDraw(d[i]); print(JSON.stringify([SV.daily(d[i]), got.tries, got.settled])); }`;

test('a year of daily rivers is the same on node, gjs and jsc, each valid, won by a fair hand and lost by a beginner\'s, no two days alike', { timeout: 600000 }, async () => {
  const outputs = await Promise.all(ENGINES.map((e) => runInLater(e, yearSnippet, undefined, { timeout: 580000 })));
  const lines = outputs.map((o) => o.trim().split('\n'));
  for (const [k, engine] of ENGINES.entries()) assert.deepEqual(lines[k], lines[0], `${engine} against ${ENGINES[0]}`);
  const codes = new Set(), names = new Set();
  for (const [k, line] of lines[0].entries()) {
    const [daily, tries, settled] = JSON.parse(line), date = YEAR[k];
    assert.ok(settled, `${date} settled`);
    assert.deepEqual(tries.at(-1), [daily.river, true, false], `${date}: its river is the one the fair hand won and the beginner lost`);
    const opened = SV.riverFromCode(daily.river);
    assert.equal(opened.error, undefined, date);
    const d = opened.river;
    assert.deepEqual(SV.riverRules(SV.riverPaths(d), d.boat, d.night), [], `${date} keeps the river rules`);
    assert.equal(daily.sky, d.sky, date);
    assert.ok(Number.isInteger(daily.seed) && daily.seed >= 0 && daily.seed < 2 ** 32, date);
    assert.ok(d.name.endsWith(` ${Number(date.slice(8))}/${Number(date.slice(5, 7))}`), `${date} is named ${d.name}`);
    codes.add(daily.river);
    names.add(d.name);
  }
  assert.equal(codes.size, YEAR.length, 'a river of its own each day');
  assert.equal(names.size, YEAR.length, 'a name of its own each day');
  // A stored row: a change to how a date becomes a river shows here although every engine agrees.
  assert.deepEqual(JSON.parse(lines[0][1])[0], SV.daily('2027-01-02'));
  assert.equal(SV.daily('2027-01-02').seed, DAY2_SEED);
  assert.equal(SV.riverFromCode(SV.daily('2027-01-02').river).river.name, DAY2_NAME);
});

test('the daily river is numbered from its first day', () => {
  const cases = [['2027-01-01', 1], ['2027-01-02', 2], ['2027-02-01', 32], ['2028-01-01', 366], ['2026-12-31', 0], ['2027-02-30', null]];
  for (const [date, n] of cases) assert.equal(SV.dailyNumber(date), n, date);
});

test('a daily claim names its date, is refused when it is not that date\'s river, and marks practice only as true', () => {
  const d = SV.daily('2027-01-02');
  const base = { river: d.river, daily: '2027-01-02', seed: d.seed, log: [], last: 10, sky: d.sky };
  assert.equal(SV.checkClaim(base), null);
  assert.equal(SV.dailyFault(base), null);
  assert.equal(SV.dailyFault({ ...base, sky: undefined }), null, 'the river\'s own sky by default');
  assert.deepEqual(Object.keys(SV.claimForm({ ...base, practice: true })), ['river', 'daily', 'practice', 'seed', 'log', 'last', 'sky']);
  const form = [
    [{ daily: '2027-02-30' }, 'daily: not a date YYYY-MM-DD'],
    [{ daily: 20820 }, 'daily: not a date YYYY-MM-DD'],
    [{ river: undefined, level: 3 }, 'daily: not without river'],
    [{ practice: false }, 'practice: not true'],
    [{ practice: 'yes' }, 'practice: not true'],
    [{ daily: undefined, practice: true }, 'practice: not without daily'],
  ];
  for (const [o, message] of form) assert.equal(SV.checkClaim({ ...base, ...o }).message, message, message);
  const other = SV.daily('2027-01-03');
  const wrong = [[{ seed: d.seed + 1 }], [{ sky: (d.sky + 1) % 4 }], [{ river: other.river, seed: other.seed, sky: other.sky }]];
  for (const [o] of wrong) {
    const c = { ...base, ...o };
    assert.equal(SV.checkClaim(c), null);
    assert.equal(SV.dailyFault(c).message, 'daily: not the daily river of 2027-01-02', JSON.stringify(o));
    assert.deepEqual(SV.openClaim(JSON.stringify(c)), { fault: 3, field: 'daily' });
  }
});

test('a text that names no date has no daily river', () => {
  for (const bad of ['2026-02-30', '2026-13-01', '2026-1-5', '26-12-30', '2026-12-30T00:00', '', null, 20000, '0050-01-01']) {
    assert.equal(SV.daily(bad), null, String(bad));
  }
});

test('a drawn river\'s claim carries its code and replays to the same score, lanterns and end', () => {
  const drawn = [
    { ...SV.blankRiver(), name: 'Sông thử', sky: 1 },
    { ...SV.riverOfLevel(12), name: 'Khúc quanh', colors: 5, target: 1200 },
  ];
  for (const d of drawn) {
    // A drawn river played by the automatic player (a lost game run on while it drains, as
    // the page runs it): its game's claim names the river by code.
    const game = riverBotGame(d, 99, 120 * 120);
    for (let k = 0; game.state === 'lost' && k < 240; k++) game.update(DT);
    const claim = SV.claimOf(game);
    assert.equal(claim.river, SV.riverCode(d));
    assert.equal(claim.level, undefined);
    assert.equal(SV.checkClaim(claim), null);
    const re = new SV.Rerun(claim);
    re.runTo(Infinity);
    assert.equal(re.game.score, game.score);
    assert.equal(re.game.state, game.state);
    assert.deepEqual(re.game.stats, game.stats);
    assert.deepEqual(lanterns(re.game), lanterns(game));
    // Opened from its file, with the river's own sky when the claim leaves it out.
    const { sky, ...bare } = SV.claimForm(claim);
    const got = SV.openClaim(JSON.stringify(bare));
    assert.equal(got.result.diem, game.score, d.name);
    assert.equal(got.result.thang, game.state === 'won');
    assert.equal(SV.claimLevel(got.claim).code, claim.river);
  }
});

test('a claim\'s river code is refused with its field named when it cannot be read', () => {
  const code = SV.riverCode({ ...SV.blankRiver(), name: 'x' });
  const base = { river: code, seed: 1, log: [], last: 10 };
  const cases = [
    ['a damaged code', { river: code.slice(0, -3) + (code.endsWith('A') ? 'B' : 'A') + code.slice(-2) }, 'river: a damaged river code'],
    ['a foreign code', { river: 'XYZ1-abc' }, 'river: not a river code'],
    ['a later version', { river: code.replace('SVR1-', 'SVR9-') }, 'river: a river code of a later version'],
    ['a number', { river: 7 }, 'river: not a river code'],
    ['both level and river', { level: 3 }, 'level: not with river'],
  ];
  for (const [name, o, message] of cases) {
    assert.equal(SV.checkClaim({ ...base, ...o }).message, message, name);
    assert.equal(SV.openClaim(JSON.stringify({ ...base, ...o })).fault, 3, name);
  }
  assert.equal(SV.checkClaim(base), null);
});

test('an endless claim names its mode and replays to its score, waves and weather on node, gjs and jsc', () => {
  const level = SV.endlessLevel(12);
  const game = new SV.Game(level, { seed: 31337, sky: SV.skyOf(12, 31337) });
  const bot = new SV.Bot(game, 1, 5);
  const skies = [game.sky];
  while (game.state !== 'lost' && game.nhip < 120 * 400) {
    if (game.wave < 4) bot.update(DT);
    const wave = game.wave;
    game.update(DT);
    if (game.wave !== wave) skies.push(game.sky);
  }
  assert.equal(game.state, 'lost');
  assert.ok(game.wave >= 4, `reached wave ${game.wave}`);
  const claim = SV.claimOf(game);
  assert.deepEqual(Object.keys(SV.claimForm(claim)), ['mode', 'level', 'seed', 'log', 'last', 'sky']);
  assert.equal(claim.mode, 'endless');
  assert.equal(SV.checkClaim(claim), null);
  const r = SV.replayClaim(claim);
  assert.deepEqual(r, SV.resultOf(game));
  assert.equal(SV.claimTotal(claim, r), game.score);
  // Watched step by step, it meets each wave's weather as the game did.
  const re = new SV.Rerun(claim), seen = [re.game.sky];
  for (let wave = 1; re.step(); wave = re.game.wave) if (re.game.wave !== wave) seen.push(re.game.sky);
  assert.deepEqual(seen, skies);
  assert.ok(new Set(skies).size > 1, `the waves' skies ${skies}`);
  assert.equal(re.game.score, game.score);
  assert.deepEqual(lanterns(re.game), lanterns(game));
  assert.equal(re.game.wave, game.wave);
  const snippet = `print(JSON.stringify(SV.replayClaim(${JSON.stringify(SV.claimForm(claim))})));`;
  for (const engine of ENGINES) assert.equal(runIn(engine, snippet).trim(), JSON.stringify(r), engine);
  // The same log read as a plain level's claim is another game.
  const { mode, ...plain } = SV.claimForm(claim);
  assert.notDeepEqual(SV.replayClaim(plain), r);
  const faults = [[{ mode: 'daily' }, 'mode: not a mode (endless, gentle)'], [{ mode: 'endless', river: 'x', level: undefined }, 'mode: not with river']];
  for (const [o, message] of faults) assert.equal(SV.checkClaim({ ...claim, ...o }).message, message);
});

// A gentle game of `level` with `seed`, played by the automatic player to its end.
function gentleGame(level, seed, sky) {
  const g = new SV.Game(level, { seed, sky, gentle: true });
  const bot = new SV.Bot(g, 1, 7);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < 120 * 600) {
    bot.update(DT);
    g.update(DT);
  }
  for (let k = 0; g.state === 'lost' && k < 240; k++) g.update(DT);
  return g;
}

test('a gentle game names its mode, replays bit for bit on node, gjs and jsc, and is another game read at full speed', () => {
  const river = { ...SV.riverOfLevel(12), name: 'Khúc hiền', colors: 5, target: 1200 };
  const games = [
    ['a level won', gentleGame(SV.level(4), 4242, SV.skyOf(4, 4242))],
    ['a drawn river', gentleGame(SV.riverLevel(river), 99, river.sky)],
  ];
  for (const [name, game] of games) {
    assert.equal(game.gentle, true, name);
    const claim = SV.claimForm(SV.claimOf(game));
    assert.equal(claim.mode, 'gentle', name);
    assert.equal(SV.checkClaim(claim), null, name);
    const r = SV.replayClaim(claim);
    assert.deepEqual(r, SV.resultOf(game), name);
    const re = new SV.Rerun(claim);
    re.runTo(Infinity);
    assert.equal(re.game.score, game.score, name);
    assert.deepEqual(lanterns(re.game), lanterns(game), name);
    const snippet = `print(JSON.stringify(SV.replayClaim(${JSON.stringify(claim)})));`;
    for (const engine of ENGINES) assert.equal(runIn(engine, snippet).trim(), JSON.stringify(r), `${name} on ${engine}`);
    const { mode, ...full } = claim;
    assert.notDeepEqual(SV.replayClaim(full), r, name);
  }
  assert.equal(games[0][1].state, 'won');
});

test('a gentle river flows behind the same river at full speed, and an endless game is never gentle', () => {
  // How far the head runs once the river has rushed in, with no shot fired.
  const runs = [false, true].map((gentle) => {
    const g = new SV.Game(SV.level(20), { seed: 5, sky: 0, gentle });
    const head = () => g.chains[0].balls.at(-1).s;
    while (!g.chains[0].entered) g.update(DT);
    const from = head();
    for (let k = 0; k < 120 * 10; k++) g.update(DT);
    return head() - from;
  });
  assert.ok(runs[1] < runs[0] * 0.85, `gentle ${runs[1]}, full ${runs[0]}`);
  const endless = new SV.Game(SV.endlessLevel(3), { seed: 5, gentle: true });
  assert.equal(endless.gentle, false);
  assert.equal(SV.claimOf(endless).mode, 'endless');
  const daily = SV.daily('2027-01-02');
  assert.equal(SV.checkClaim({ mode: 'gentle', ...daily, daily: '2027-01-02', log: [], last: 0 }), null);
});
