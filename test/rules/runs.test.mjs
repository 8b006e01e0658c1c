// The run store: results as they come in, its text read back and healed, its limit, and the
// files a run is exported as and opened from.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRules, RULES } from '../lib/engines.mjs';
import { botGame } from './fixtures/sim-games.mjs';
import { withNameBytes, BAD_NAMES } from './fixtures/crafted-codes.mjs';

const SV = await loadRules([...RULES, 'game/js/stores/stores.js', 'game/js/stores/runs.js']);
const { Runs } = SV;

const won = botGame(0, 4242);
const claim = SV.claimOf(won.game);
const runOf = (o = {}) => ({ claim, score: 2000, points: won.game.score, time: won.game.time, date: '2026-12-30', won: true, night: false, ...o });

test('the best run of a level is the one that set its best score; every win is listed, newest first', () => {
  const s = Runs.fresh();
  const cases = [
    // [score, best before this win, becomes the best run]
    [1500, undefined, true],
    [1200, 1500, false],
    [1500, 1500, false],      // a tie keeps the run that set it
    [1800, 1500, true],
  ];
  for (const [score, before, best] of cases) {
    assert.equal(Runs.won(s, runOf({ score }), before), best, `${score} after ${before}`);
  }
  assert.equal(s.best[0].score, 1800);
  assert.deepEqual(s.wins[0].map((w) => w.score), [1800, 1500, 1200, 1500]);
  // A best score from before runs were kept has no run: the first win that ties it is kept.
  const older = Runs.fresh();
  assert.equal(Runs.won(older, runOf({ score: 900 }), 900), true);
  for (let k = 0; k < 8; k++) Runs.won(s, runOf({ score: k }), 1800);
  assert.equal(s.wins[0].length, Runs.WINS);
});

test('the daily table keeps the best ten of each day; the day\'s first game counts and later ones are practice; the days played in a row', () => {
  const s = Runs.fresh();
  const play = (date, score, time = 100) => Runs.daily(s, runOf({ date, score, time, won: score > 0 }));
  const first = runOf({ date: '2026-12-28', score: 400, won: true });
  assert.equal(Runs.daily(s, first), true, 'the first game counts');
  assert.equal(first.claim.practice, undefined);
  const later = runOf({ date: '2026-12-28', score: 1100 });
  assert.equal(Runs.daily(s, later), false, 'a later one is practice');
  assert.equal(later.claim.practice, true);
  assert.equal(claim.practice, undefined, 'the game\'s own claim is left as it was');
  for (let k = 0; k < 10; k++) play('2026-12-28', 100 * k);
  assert.deepEqual(s.days['2026-12-28'].top.map((r) => r.score), [1100, 900, 800, 700, 600, 500, 400, 400, 300, 200]);
  assert.deepEqual(s.days['2026-12-28'].first, { score: 400, time: won.game.time, won: true });
  assert.equal(s.days['2026-12-28'].run, first, 'the run kept is the one that counted');
  // Read back, the day keeps its counted result.
  assert.deepEqual(Runs.read(Runs.text(s)).days['2026-12-28'].first, s.days['2026-12-28'].first);
  const cases = [
    // [date played, today, days in a row]
    [null, '2026-12-28', 1],
    [null, '2026-12-29', 1],            // yesterday's run still counts today
    [null, '2026-12-30', 0],
    ['2026-12-29', '2026-12-29', 2],
    ['2026-12-30', '2026-12-30', 3],
    ['2027-01-02', '2027-01-02', 1],    // a day missed starts again
  ];
  for (const [date, today, n] of cases) {
    if (date) play(date, 50);
    assert.equal(Runs.streak(s, today), n, `${date} on ${today}`);
  }
  // Old days: runs go after a week, tables after 120 days.
  play('2027-01-06', 10);
  assert.equal(s.days['2026-12-29'].run, undefined);
  assert.ok(s.days['2027-01-02'].run);
  play('2027-05-01', 10);
  assert.equal(s.days['2026-12-28'], undefined);
  assert.ok(s.days['2027-01-06'].top.length);
});

test('a drawn river keeps its best run, won or lost, by its code; the most rivers kept gives way to the oldest', () => {
  const s = Runs.fresh();
  const code = (name) => SV.riverCode({ ...SV.blankRiver(), name });
  const of = (name, o) => runOf({ claim: { river: code(name), seed: 1, log: [], last: 10, sky: 0 }, ...o });
  const cases = [
    // [river, score, time, becomes its best run]
    ['a', 900, 50, true],
    ['a', 800, 40, false],
    ['a', 900, 50, false],     // a tie keeps the run that set it
    ['a', 900, 45, true],      // as much, sooner
    ['b', 300, 20, true],
  ];
  for (const [name, score, time, best] of cases) {
    assert.equal(Runs.river(s, of(name, { score, time, won: false })), best, `${name} ${score} ${time}`);
  }
  assert.deepEqual(Object.keys(s.rivers).sort(), [code('a'), code('b')].sort());
  assert.equal(s.rivers[code('a')].time, 45);
  assert.deepEqual(Runs.read(Runs.text(s)), s);
  for (let i = 0; i < Runs.RIVERS; i++) Runs.river(s, of('r' + i, { score: 1, date: '2027-01-01' }));
  assert.equal(Object.keys(s.rivers).length, Runs.RIVERS);
  assert.equal(s.rivers[code('a')], undefined);
  // Exported in the claim's form with its code in place of a level.
  const r = s.rivers[code('r0')];
  assert.equal(Runs.fileName(r), 'solvane-river-1-2027-01-01.json');
  assert.deepEqual(JSON.parse(Runs.exported(r)), { river: code('r0'), seed: 1, log: [], last: 10, sky: 0 });
});

test('the store reads back what it wrote', () => {
  const s = Runs.fresh();
  Runs.won(s, runOf(), undefined);
  Runs.daily(s, runOf({ won: false, score: 300 }));
  assert.deepEqual(Runs.read(Runs.text(s)), s);
  // A sky given stays given, and a claim without one stays without.
  const open = Runs.read(Runs.text({ ...s, best: { 0: runOf({ claim: { ...claim, sky: undefined } }) } }));
  assert.equal('sky' in open.best[0].claim, false);
});

test('damaged store text heals to what is good in it, keeps each bad entry aside where it was, and never throws', () => {
  const good = runOf();
  const code = SV.riverCode({ ...SV.blankRiver(), name: 'x' });
  const drawn = runOf({ claim: { river: code, seed: 1, log: [], last: 10, sky: 0 } });
  // A river code whose name is no UTF-8 (past U+10FFFF): once a throw that blacked out the page.
  const crafted = withNameBytes(SV.riverCode({ ...SV.blankRiver(), name: '' }), [0xF4, 0x90, 0x80, 0x80]);
  const evil = runOf({ claim: { river: crafted, seed: 1, log: [], last: 10, sky: 0 } });
  const base = () => ({ best: { 0: good }, wins: { 0: [{ score: 5, time: 1, won: true, date: '2026-12-30' }] }, days: {}, rivers: { [code]: drawn }, streak: null });
  const text = (o) => JSON.stringify({ ...base(), ...o });
  const healed = (o, ...aside) => ({ ...base(), ...o, aside: aside.map(([at, item]) => ({ at, item })) });
  const otherDay = { top: [{ score: 1, time: 1 }], run: good };
  const cases = [
    ['not JSON', '{"best":', Runs.fresh()],
    ['a list', '[1]', Runs.fresh()],
    ['null', 'null', Runs.fresh()],
    ['a run under another level', text({ best: { 3: good } }), healed({ best: {} }, ['best/3', good])],
    ['a run whose claim is not one', text({ best: { 0: good, 1: { ...good, claim: { ...claim, level: 1, log: 'x' } } } }),
      healed({}, ['best/1', { ...good, claim: { ...claim, level: 1, log: 'x' } }])],
    ['a run with no date', text({ best: { 0: { ...good, date: 'soon' } } }), healed({ best: {} }, ['best/0', { ...good, date: 'soon' }])],
    ['a level that is no level', text({ best: { 0: good, 40: { ...good, claim: { ...claim, level: 40 } }, '01': good } }),
      healed({}, ['best/40', { ...good, claim: { ...claim, level: 40 } }], ['best/01', good])],
    ['wins with bad rows', text({ wins: { 0: [{ score: -1, time: 1, date: '2026-12-30' }, 7, { score: 5, time: 1, won: true, date: '2026-12-30' }] } }),
      healed({}, ['wins/0', { score: -1, time: 1, date: '2026-12-30' }], ['wins/0', 7])],
    ['wins under no level', text({ wins: { 0: base().wins[0], x: [] } }), healed({}, ['wins/x', []])],
    ['a day under no date', text({ days: { tomorrow: { top: [{ score: 1, time: 1 }] } } }), healed({}, ['days/tomorrow', { top: [{ score: 1, time: 1 }] }])],
    ['a day\'s run of another day', text({ days: { '2026-12-29': otherDay } }),
      healed({ days: { '2026-12-29': { top: [{ score: 1, time: 1, won: false }] } } }, ['days/2026-12-29/run', good])],
    ['a day\'s bad row', text({ days: { '2026-12-29': { top: [{ score: 1, time: 1 }, 'x'] } } }),
      healed({ days: { '2026-12-29': { top: [{ score: 1, time: 1, won: false }] } } }, ['days/2026-12-29/top', 'x'])],
    ['a streak that runs backwards', text({ streak: ['2026-12-30', '2026-12-01'] }), healed({}, ['streak', ['2026-12-30', '2026-12-01']])],
    ['a streak of numbers', text({ streak: [1, 2] }), healed({}, ['streak', [1, 2]])],
    ['a river run under another code', text({ rivers: { [code]: drawn, SVR1AAAA: drawn } }), healed({}, ['rivers/SVR1AAAA', drawn])],
    ['a river run whose code is damaged', text({ rivers: { [code]: drawn, x: { ...drawn, claim: { ...drawn.claim, river: 'x' } } } }),
      healed({}, ['rivers/x', { ...drawn, claim: { ...drawn.claim, river: 'x' } }])],
    ['a river run that names a level', text({ rivers: { [code]: drawn, 0: good } }), healed({}, ['rivers/0', good])],
    ['a river run whose code\'s name is no UTF-8', text({ rivers: { [code]: drawn, [crafted]: evil } }), healed({}, [`rivers/${crafted}`, evil])],
    ['a best run of such a river under a level', text({ best: { 0: good, 1: evil } }), healed({}, ['best/1', evil])],
    ['parts that are not tables', text({ best: [good], days: 'x' }), healed({ best: {}, days: {} }, ['best', [good]], ['days', 'x'])],
    ['what was kept aside before', text({ aside: [{ at: 'best/9', item: 1 }], best: { 0: good, 2: 'x' } }),
      healed({}, ['best/9', 1], ['best/2', 'x'])],
  ];
  for (const [what, t, want] of cases) assert.deepEqual(Runs.read(t), want, what);
  // What was kept aside is written back as it was read, and reads back the same.
  const kept = Runs.read(text({ best: { 0: good, 1: evil } }));
  assert.deepEqual(Runs.read(Runs.text(kept)), kept);
  assert.deepEqual(JSON.parse(Runs.text(kept)).aside, [{ at: 'best/1', item: evil }]);
});

test('a store over its limit drops the oldest daily runs, then the longest level runs, and keeps every result', () => {
  // Two hours of steady shooting: far longer than any game the automatic player makes.
  const long = (level, n) => ({ ...claim, level, log: Array.from({ length: n }, (_, k) => [600 + 30 * k, -15708 + k]), last: 600 + 30 * n });
  const s = Runs.fresh();
  for (let i = 0; i < 40; i++) Runs.won(s, runOf({ claim: long(i, 2000 + 10 * i) }), undefined);
  Runs.daily(s, runOf({ date: '2026-12-29', claim: long(5, 3000) }));
  Runs.daily(s, runOf({ date: '2026-12-30', claim: long(6, 3000) }));
  const t = Runs.text(s);
  assert.ok(t.length <= Runs.BUDGET && Runs.BUDGET < Runs.LIMIT);
  const back = Runs.read(t);
  assert.equal(back.days['2026-12-29'].run, undefined);
  assert.equal(back.days['2026-12-30'].run, undefined);
  const kept = Object.keys(back.best).map(Number);
  assert.ok(kept.length > 10 && kept.length < 40, `${kept.length} runs kept`);
  assert.deepEqual(kept, kept.slice().sort((a, b) => a - b).filter((i) => i < kept.length), 'the shortest runs stay');
  assert.equal(Object.keys(back.wins).length, 40);
  assert.equal(back.days['2026-12-29'].top.length, 1);
});

test('a run exports as exactly the claim the verifier reads, named for its level, score and date', () => {
  const r = runOf({ score: 4520, claim: { ...claim, level: 2, sky: 0 } });
  assert.equal(Runs.fileName(r), 'solvane-level-03-4520-2026-12-30.json');
  assert.equal(Runs.fileName(runOf({ claim: { ...claim, level: 39 } })), 'solvane-level-40-2000-2026-12-30.json');
  assert.deepEqual(Object.keys(JSON.parse(Runs.exported(r))), ['level', 'seed', 'log', 'last', 'sky']);
  const opened = SV.openClaim(Runs.exported(runOf()));
  assert.deepEqual(opened.claim, { level: 0, seed: 4242, log: claim.log, last: claim.last, sky: 0 });
  assert.equal(opened.result.thang, true);
});

test('a file that is not a real game is refused as the verifier would refuse it', () => {
  const shot = claim.log.findIndex((e, i) => i > 3 && e.length === 2);
  const cases = [
    ['not JSON', 'PNG…', { fault: 3, field: 'input' }],
    ['no level', JSON.stringify({ ...claim, level: undefined }), { fault: 3, field: 'level' }],
    ['a broken entry', JSON.stringify({ ...claim, log: [[1, 2, 3]] }), { fault: 3, field: 'log[0]' }],
    ['a shot in the cool-down', JSON.stringify({ ...claim, log: [...claim.log.slice(0, shot), [claim.log[shot - 1][0] + 1, 0], ...claim.log.slice(shot)] }), { fault: 2 }],
    ...BAD_NAMES.map(([what, bytes]) => [`a river code with ${what} in its name`,
      JSON.stringify({ river: withNameBytes(SV.riverCode({ ...SV.blankRiver(), name: '' }), bytes), seed: 1, log: [], last: 10 }), { fault: 3, field: 'river' }]),
    ['a river that is not text', JSON.stringify({ river: { toString: 1 }, seed: 1, log: [], last: 10 }), { fault: 3, field: 'river' }],
  ];
  for (const [what, text, want] of cases) assert.deepEqual(SV.openClaim(text), want, what);
});

test('the store is read from the launcher\'s global, else local storage, and written where it was read', () => {
  const text = Runs.text({ ...Runs.fresh(), wins: { 1: [{ score: 7, time: 2, won: true, date: '2026-12-30' }] } });
  const storage = (v, fail) => ({ getItem: () => { if (fail) throw new Error('denied'); return v; }, setItem: (k, t) => { if (fail) throw new Error('full'); storage.set = [k, t]; } });
  assert.equal(Runs.load({ SOLVANE_RUNS: text, localStorage: storage('{}') }).wins[1][0].score, 7);
  assert.equal(Runs.load({ SOLVANE_RUNS: '', localStorage: storage(text) }).wins[1][0].score, 7);
  assert.deepEqual(Runs.load({ localStorage: storage(null, true) }), Runs.fresh());
  const sent = [];
  assert.equal(Runs.store({ webkit: { messageHandlers: { solvane: { postMessage: (m) => sent.push(m) } } } }, Runs.read(text)), true);
  assert.deepEqual(sent, [{ runs: text }]);
  const local = storage('{}');
  assert.equal(Runs.store({ localStorage: local }, Runs.read(text)), true);
  assert.deepEqual(storage.set, ['solvane-runs', text]);
  assert.equal(Runs.store({ localStorage: storage('{}', true) }, Runs.read(text)), false);
});
