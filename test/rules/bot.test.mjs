// The automatic player.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SV, DT, level, ball, row, staged, run } from './fixtures/sim-fixture.mjs';

function pair(make) {
  return [make(), make()];
}

test('outside play the bot changes nothing and its wait does not run down', () => {
  for (const state of ['intro', 'won', 'lost']) {
    const g = staged(level(), [row(600, [0, 1, 2])]);
    g.state = state;
    const bot = new SV.Bot(g, 1, 3);
    const angle = g.shooter.angle;
    for (let k = 0; k < 500; k++) bot.update(DT);
    assert.equal(bot.wait, 0.4, state);
    assert.equal(bot.want, null, state);
    assert.equal(g.shooter.angle, angle, state);
    assert.deepEqual(g.nhatKy, [], state);
  }
});

test('with nothing to hit the bot fires its loaded colour at 0 degrees plus its aiming error', () => {
  for (const skill of [0, 0.3, 1]) {
    // Every lantern is under a bridge.
    const g = staged(level({ bridges: [[[0, 1]]] }), [row(300, [0, 1, 2])]);
    g.shooter.cur = 0;
    g.shooter.next = 1;
    const bot = new SV.Bot(g, skill, 11);
    assert.equal(bot.value(0.3, 0), -5);
    const error = (SV.rng(11)() - 0.5) * 0.16 * (1 - skill);
    run(g, 120, () => bot.update(DT));
    assert.deepEqual(g.nhatKy, [[Math.round(0.52 * 120), Math.round(error * 10000)]], `skill ${skill}`);
    assert.equal(g.events.find((e) => e[0] === 'fire')[1].angle, Math.round(error * 10000) / 10000);
  }
});

test('the worth of a shot counts the like lanterns it joins and prefers lanterns near the whirlpool', () => {
  // Boat below x = 640; lanterns at x = 540, 580, 620, 660, 700, 740 on y = 300.
  const g = staged(level(), [row(580, [1, 0, 0, 1, 2, 3])]);
  const bot = new SV.Bot(g, 1, 1);
  const at = (x) => Math.atan2(-300, x - 640);
  const near = (i) => 6 * (g.chains[0].balls[i].s / g.chains[0].path.len);
  const cases = [
    [at(605), 0, 20 + 3 * 2 + 14],   // into the pair of 0s, bracketed by two 1s
    [at(605), 1, 0],
    [at(700), 1, 6],                 // behind the 2 at x = 700, next to the 1 before it
    [at(700), 2, 6],
    [at(700), 3, 0],
    [Math.PI / 2, 0, -5],            // nothing that way
  ];
  assert.deepEqual([g.trace(at(605)).i, g.trace(at(605)).ahead], [2, false]);
  for (const [angle, color, want] of cases) {
    const h = g.trace(angle);
    assert.ok(Math.abs(bot.value(angle, color) - want - (h ? near(h.i) : 0)) < 1e-12, `${angle} ${color}`);
  }
});

test('at skill 1 the bot fires exactly at its best angle, swapping when the other colour is worth more', () => {
  const g = new SV.Game(SV.level(0), { seed: 5 });
  const bot = new SV.Bot(g, 1, 2);
  let checked = 0, swaps = 0;
  while (checked < 25 && g.nhip < 120 * 120 && g.state !== 'won' && g.state !== 'lost') {
    if (g.state === 'play' && bot.want === null && bot.wait - DT <= 0) {
      let best = -1e9, angle = 0, next = false;
      const { cur, next: other } = g.shooter;
      for (let k = 0; k < 144; k++) {
        const a = k * 2.5 * Math.PI / 180;
        const v = bot.value(a, cur), w = bot.value(a, other) - 1;
        if (v > best) { best = v; angle = a; next = false; }
        if (w > best) { best = w; angle = a; next = true; }
      }
      const before = g.nhatKy.length;
      bot.update(DT);
      g.update(DT);
      assert.equal(g.nhatKy.length - before, next ? 1 : 0);
      if (next) swaps++;
      assert.equal(bot.want, angle);
      while (bot.want !== null) { bot.update(DT); g.update(DT); }
      assert.equal(g.nhatKy.at(-1)[1], Math.round(angle * 10000));
      checked++;
    } else {
      bot.update(DT);
      g.update(DT);
    }
  }
  assert.equal(checked, 25);
  assert.ok(swaps > 0);
});

test('two bots with the same seed and skill on two identical games make identical moves', () => {
  const [a, b] = pair(() => {
    const g = new SV.Game(SV.level(0), { seed: 8, sky: 0 });
    return { g, bot: new SV.Bot(g, 0.55, 99) };
  });
  const angles = [[], []];
  for (let k = 0; k < 120 * 60; k++) {
    [a, b].forEach((p, i) => { p.bot.update(DT); angles[i].push(p.g.shooter.angle); p.g.update(DT); });
  }
  assert.ok(a.g.nhatKy.length > 30);
  assert.deepEqual(a.g.nhatKy, b.g.nhatKy);
  assert.deepEqual(angles[0], angles[1]);
  const c = new SV.Game(SV.level(0), { seed: 8, sky: 0 }), other = new SV.Bot(c, 0.55, 100);
  run(c, 120 * 60, () => other.update(DT));
  assert.notDeepEqual(c.nhatKy, a.g.nhatKy, 'another seed plays otherwise');
});

test('the bot turns the boat visibly towards its target before it fires, and paces its shots by skill', () => {
  for (const [skill, lo, hi] of [[0, 0.92, 1.38], [1, 0.28, 0.42]]) {
    const g = staged(level({ bridges: [[[0, 1]]] }), [row(300, [0, 1])]);
    const bot = new SV.Bot(g, skill, 4);
    const seen = [];
    run(g, 120 * 8, () => { bot.update(DT); seen.push(g.shooter.angle); });
    const steps = g.nhatKy.filter((e) => e.length === 2).map((e) => e[0]);
    for (let i = 1; i < steps.length; i++) {
      const gap = (steps[i] - steps[i - 1]) / 120 - 0.12;
      assert.ok(gap >= lo - DT && gap <= hi + DT, `skill ${skill}: ${gap}`);
    }
    const first = steps[0], fired = seen[first], off = (k) => Math.abs(seen[k] - fired);
    assert.ok(off(first - 1) < off(first - 8) && off(first - 8) < Math.abs(-Math.PI / 2 - fired));
  }
});

test('the balance run prints one row per level with the bot wins out of the seeds played and the wins that reached silver and gold', async () => {
  const { execFile } = await import('node:child_process');
  const { promisify } = await import('node:util');
  const { ROOT } = await import('../lib/browser.mjs');
  const run = promisify(execFile);
  const { stdout } = await run(`${ROOT}/tools/balance`, ['--seeds', '2', '--skills', '1', '--levels', '0,10', '--jobs', '2']);
  const rows = stdout.split('\n').filter((l) => /^\s+\d+\s/.test(l));
  assert.equal(rows.length, 2);
  assert.match(rows[0], /^\s+0\s+Sông Nho Quế\s+2\/2\s+\d+s\s+\d+\s+[\d.]+\s+[0-2]\s+[0-2]$/);
  assert.match(rows[1], /^\s+10\s+Sông Đáy\s+\d\/2\s/);
  await assert.rejects(run(`${ROOT}/tools/balance`, ['--levels', '40']), (e) => e.code === 2 && /no level 40/.test(e.stderr));
});
