// The replay check a server runs on a claimed game.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { SV, DT, botGame } from './fixtures/sim-games.mjs';

const won = botGame(0, 4242);
// The player gives up after half a minute and the river runs out.
const lost = botGame(3, 77, { steps: 120 * 30 });
while (lost.game.state === 'play') lost.game.update(DT);
lost.last = lost.game.nhip;

test('a won game replayed from its seed, log and step count is won with the same score', () => {
  const g = won.game;
  assert.equal(g.state, 'won');
  assert.ok(won.log.length > 50);
  assert.deepEqual(SV.phatLai(0, 4242, won.log, won.last), { thang: true, diem: g.score, nhip: g.nhip, giay: g.time });
  assert.deepEqual(SV.phatLai(0, 4242, won.log, won.last, 0), SV.phatLai(0, 4242, won.log, won.last));
  // The replay stops at the end of the game however long the claim says it ran.
  assert.deepEqual(SV.phatLai(0, 4242, won.log, won.last + 600), SV.phatLai(0, 4242, won.log, won.last));
});

test('a stored claim replays to the result and the river it was recorded with', () => {
  // Every other replay test compares against a game played now, which a change of the rules
  // would change alike; this log, its record and its river were stored once.
  const c = JSON.parse(readFileSync(new URL('./fixtures/sim-claim-level0.json', import.meta.url), 'utf8'));
  assert.deepEqual(SV.phatLai(c.level, c.seed, c.log, c.last),
    { thang: true, diem: 1760, nhip: 5231, giay: 43.591666666664835 });
  // The sum of the lanterns' distances every 1000 steps, which a change to the motion of a
  // few lanterns shows although the game ends alike.
  const g = new SV.Game(SV.level(c.level), { seed: c.seed }), sums = [];
  let i = 0;
  while (g.state !== 'won') {
    for (; i < c.log.length && c.log[i][0] === g.nhip; i++) {
      if (c.log[i].length === 1) g.swap();
      else { g.shooter.angle = c.log[i][1] / SV.GOC; g.fire(); }
    }
    g.update(DT);
    if (g.nhip % 1000 === 0) sums.push(g.chains[0].balls.reduce((a, q) => a + q.s, 0));
  }
  assert.equal(g.nhip, c.last);
  assert.deepEqual(sums, [3945.9680053552784, 608.7371107687727, 2523.127141481939, 2882.184702313107, 22.61953524422188]);
});

test('a game that was not won replays as not won with its score', () => {
  assert.equal(lost.game.state, 'lost');
  assert.deepEqual(SV.phatLai(3, 77, lost.log, lost.last),
    { thang: false, diem: lost.game.score, nhip: lost.last, giay: lost.game.time });
  const cut = won.log.slice(0, 20);
  const r = SV.phatLai(0, 4242, cut, cut.at(-1)[0] + 1);
  assert.equal(r.thang, false);
  // A claim made at the very step of its last action holds that action, and a rerun takes it.
  const at = cut.at(-1)[0], still = SV.phatLai(0, 4242, cut, at);
  assert.deepEqual([still && still.nhip, SV.phatLai(0, 4242, [...cut, [at + 1, 0]], at)], [at, null]);
  const re = new SV.Rerun({ level: 0, seed: 4242, log: cut, last: at });
  re.runTo(Infinity);
  assert.deepEqual([re.i, re.fault, re.done, re.game.nhatKy.length], [cut.length, false, true, cut.length]);
});

test('a log that cannot belong to a real game gives null', () => {
  const log = won.log;
  const shot = log.findIndex((e, i) => i > 3 && e.length === 2 && log[i - 1].length === 2 && log[i - 1][0] < e[0]);
  const cases = {
    'a step below the one before': [...log.slice(0, shot - 1), log[shot], log[shot - 1], ...log.slice(shot + 1)],
    'a shot within the cool-down': [...log.slice(0, shot), [log[shot - 1][0] + 10, 0], ...log.slice(shot)],
    'a shot in the intro': [[3, -15708], ...log],
    'a swap in the intro': [[3], ...log],
    'an entry past the last step': [...log, [won.last + 5, 0]],
    'an angle that is not whole': [...log.slice(0, shot), [log[shot][0], log[shot][1] + 0.5], ...log.slice(shot + 1)],
    'an entry that is not a list': [...log.slice(0, shot), 7, ...log.slice(shot + 1)],
    'an entry with three numbers': [...log.slice(0, shot), [...log[shot], 1], ...log.slice(shot + 1)],
  };
  for (const [what, bad] of Object.entries(cases)) {
    assert.equal(SV.phatLai(0, 4242, bad, won.last + 10), null, what);
  }
  assert.equal(SV.phatLai(3, 77, [...lost.log, [lost.last + 30, 0]], lost.last + 100), null, 'an entry after the loss');
  assert.equal(SV.phatLai(40, 4242, log, won.last), null, 'a level that does not exist');
  assert.equal(SV.phatLai(0, 4242, { length: 1, 0: [300] }, won.last), null, 'a log that is not a list');
});

test('a rerun of a log no game could hold stops at the entry it cannot act on, and says so', () => {
  const log = won.log;
  const cases = [
    ['a swap in the intro', [[3], ...log], 0],
    ['an entry out of order', [log[1], log[0], ...log.slice(2)], 1],
    ['an entry that is not a list', [...log.slice(0, 5), 7, ...log.slice(5)], 5],
  ];
  for (const [what, bad, at] of cases) {
    const re = new SV.Rerun({ level: 0, seed: 4242, log: bad, last: won.last });
    re.runTo(Infinity);
    assert.deepEqual([re.fault, re.done, re.i], [true, true, at], what);
    assert.ok(re.game.nhip < won.last, what);
  }
});

test('another sky keeps the order of colours but changes the river', () => {
  const a = new SV.Game(SV.level(5), { seed: 31, sky: 0 });
  const b = new SV.Game(SV.level(5), { seed: 31, sky: 2 });
  assert.deepEqual([a.shooter.cur, a.shooter.next], [b.shooter.cur, b.shooter.next]);
  for (let k = 0; k < 120 * 4; k++) { a.update(DT); b.update(DT); }
  assert.deepEqual(a.chains[0].balls.map((q) => q.color).slice(-20), b.chains[0].balls.map((q) => q.color).slice(-20));
  assert.notEqual(a.chains[0].balls.at(-1).s, b.chains[0].balls.at(-1).s, 'the flood makes the storm river faster');
});
