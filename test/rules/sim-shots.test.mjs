// The player's side: firing, flight, touching, insertion, matching, fireworks, powers,
// points, the boat's colours, power lanterns and the lotus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SV, DT, STRAIGHT, HIGH, level, ball, row, shot, staged, run, types, colorsOf } from './fixtures/sim-fixture.mjs';

const LOW = [[-40, 450], [1400, 450]];

// Aims at a board point, fires `color` and runs until the shot is gone.
function shoot(g, x, y, color) {
  if (color !== undefined) g.shooter.cur = color;
  g.aimAt(x, y);
  assert.equal(g.fire(), true);
  for (let k = 0; k < 240 && g.shots.length; k++) g.update(DT);
  assert.equal(g.shots.length, 0);
}

function after(g, type) { return g.events.filter((e) => e[0] === type); }

test('fire and swap are refused, logging nothing, in the intro, after the end, in the cool-down and for equal colours', () => {
  const cases = [
    ['intro', (g) => { g.state = 'intro'; }, 'fire'],
    ['won', (g) => { g.state = 'won'; }, 'fire'],
    ['lost', (g) => { g.state = 'lost'; }, 'fire'],
    // 24 steps of 1/120 leave a float remainder of the 0.2 s, on every engine alike, so the
    // first step that may fire again is the 25th.
    ['cool-down', (g) => { g.fire(); g.nhatKy.length = 0; g.events.length = 0; run(g, 24); }, 'fire'],
    ['intro', (g) => { g.state = 'intro'; }, 'swap'],
    ['lost', (g) => { g.state = 'lost'; }, 'swap'],
    ['equal colours', (g) => { g.shooter.next = g.shooter.cur; }, 'swap'],
  ];
  for (const [when, set, act] of cases) {
    const g = staged(level(), [row(600, [0, 1, 2])]);
    g.shooter.cur = 0;
    g.shooter.next = 1;
    set(g);
    assert.equal(g[act](), false, `${act} ${when}`);
    assert.deepEqual(g.nhatKy, [], `${act} ${when}`);
    assert.deepEqual(types(g).filter((t) => t === 'fire' || t === 'swap'), [], `${act} ${when}`);
  }
  const g = staged(level(), [row(600, [0, 1, 2])]);
  g.shooter.cur = 0;
  g.shooter.next = 1;
  assert.equal(g.fire(), true);
  run(g, 25);
  assert.equal(g.fire(), true, 'allowed again after 0.2 s');
  assert.equal(g.swap(), true);
  assert.deepEqual(g.nhatKy.map((e) => e.length), [2, 2, 1]);
  assert.deepEqual(g.nhatKy.map((e) => e[0]), [0, 25, 25]);
});

test('a fired angle is a whole number of ten-thousandths and the boat keeps that angle', () => {
  const g = staged(level(), [row(600, [0, 1])]);
  for (const [x, y] of [[100, 100], [641, 0], [1279, 599.9], [0, 720], [640.0001, 700]]) {
    run(g, 25);
    g.aimAt(x, y);
    const raw = Math.atan2(y - 600, x - 640);
    assert.equal(g.fire(), true);
    const [step, goc] = g.nhatKy.at(-1);
    assert.equal(step, g.nhip);
    assert.ok(Number.isInteger(goc));
    assert.equal(goc, Math.round(raw * 10000));
    assert.equal(g.shooter.angle, goc / 10000);
    assert.equal(after(g, 'fire').at(-1)[1].angle, goc / 10000);
    const t = g.shots.at(-1);
    assert.equal(t.vx, SV.tron(Math.cos(goc / 10000)) * 980);
    assert.equal(t.x, 640 + 50 * SV.tron(Math.cos(goc / 10000)));
  }
  const kept = g.shooter.angle;
  g.aimAt(643, 603);
  assert.equal(g.shooter.angle, kept, 'a point within 6 units of the boat leaves the angle alone');
});

test('a shot goes in ahead of or behind the lantern it touches and widens its place as it grows', () => {
  const cases = [
    // Straight up from below x = aim; the lanterns stand at x = 460, 500 and 540.
    { aim: 510, at: 2, put: 560, s: [500, 540, 580, 620] },   // downstream of the middle lantern
    { aim: 490, at: 1, put: 520, s: [500, 540, 580, 620] },   // upstream of it: behind, tied to the tail
    { aim: 450, at: 0, put: 480, s: [480, 520, 560, 600] },   // upstream of the tail
  ];
  for (const { aim, at, put, s } of cases) {
    const g = staged(level({ shooter: [aim, 600] }), [row(500, [0, 1, 2])]);
    shoot(g, aim, 300, 3);
    const hit = after(g, 'hit');
    assert.equal(hit.length, 1);
    assert.equal(hit[0][1].color, 3);
    const q = g.chains[0].balls[at];
    assert.equal(q.color, 3, `aim ${aim}`);
    assert.equal(q.fx, hit[0][1].x);
    assert.deepEqual([q.s, q.grow, q.linked], [put, 0, true], `aim ${aim}: it takes no room yet`);
    run(g, 20);
    assert.equal(q.grow, 1);
    assert.equal(q.shot, null);
    assert.deepEqual(g.chains[0].balls.map((b) => Math.round(b.s * 1e6) / 1e6), s, `aim ${aim}`);
  }
});

test('a shot matches when its lantern has grown in, 0.13 s after impact, and scores 10 a lantern', () => {
  const g = staged(level(), [row(500, [1, 0, 0, 2])]);
  shoot(g, 550, 300, 0);
  run(g, 20);
  const [hit] = after(g, 'hit'), [pop] = after(g, 'pop');
  assert.equal(pop[2] - hit[2], Math.ceil(0.13 * 120));
  assert.equal(pop[1].pops.length, 3);
  assert.equal(pop[1].pts, 30);
  assert.deepEqual(pop[1].notes, []);
  assert.equal(g.score, 30);
  assert.equal(g.streak, 1);
  assert.deepEqual(colorsOf(g.chains[0]), [1, 2]);
  assert.equal(g.chains[0].balls[1].lvl, 1);
  assert.deepEqual([g.stats.shots, g.stats.popped, g.stats.bestCombo], [1, 3, 1]);
});

test('three of a colour with a gap burst only when the gap closes, as a chain contact', () => {
  const g = staged(level(), [[ball(300, 3), ball(340, 0), ball(680, 0), ball(720, 2)]]);
  g.streak = 3;
  shoot(g, 310, 300, 0);
  const [hit] = after(g, 'hit');
  run(g, 17);
  assert.deepEqual(after(g, 'pop'), [], 'no burst when the shot settles');
  assert.equal(g.streak, 0, 'a shot that settles without a match breaks the streak');
  run(g, 120);
  const [pop] = after(g, 'pop');
  assert.ok(pop[2] > hit[2] + 17);
  assert.deepEqual(pop[1].pops.map((p) => p.color), [0, 0, 0]);
  assert.equal(pop[1].lvl, 0);
  assert.equal(g.streak, 0, 'a contact never counts as a shot');
  assert.deepEqual(colorsOf(g.chains[0]), [3, 2]);
});

test('a burst that brings two like stretches together sets off a chain reaction one level deeper', () => {
  const g = staged(level(), [row(400, [2, 2, 0, 0, 2, 3])]);
  shoot(g, 490, 300, 0);
  run(g, 200);
  const pops = after(g, 'pop').map((e) => e[1]);
  assert.equal(pops.length, 2);
  assert.deepEqual(pops[1].pops.map((p) => p.color), [2, 2, 2]);
  assert.equal(pops[1].lvl, 1);
  assert.equal(pops[1].pts, 30 + 100);
  assert.deepEqual(pops[1].notes, [{ kind: 'combo', n: 2 }]);
  assert.equal(g.stats.bestCombo, 2);
  assert.equal(g.streak, 1);
  assert.equal(g.score, 30 + 130);
});

test('points for streaks, gaps and chain reactions', () => {
  const cases = [
    { streak: 3, want: 30, notes: [] },
    { streak: 4, want: 130, notes: [{ kind: 'streak', n: 5 }] },
    { streak: 5, want: 140, notes: [{ kind: 'streak', n: 6 }] },
    { streak: 6, want: 150, notes: [{ kind: 'streak', n: 7 }] },
    { gaps: 1, narrow: 8, want: 340, notes: [{ kind: 'gap', n: 1 }] },
    { gaps: 1, narrow: 231, want: 100, notes: [{ kind: 'gap', n: 1 }] },
    { gaps: 1, narrow: 232, want: 90, notes: [{ kind: 'gap', n: 1 }] },
    { gaps: 1, narrow: 400, want: 90, notes: [{ kind: 'gap', n: 1 }] },
    { gaps: 2, narrow: 8, want: 650, notes: [{ kind: 'gap', n: 2 }] },
    { lvl: 2, want: 230, notes: [{ kind: 'combo', n: 3 }], noShot: true, streak: 4 },
    { lvl: 1, streak: 4, gaps: 1, narrow: 8, want: 30 + 100 + 100 + 310,
      notes: [{ kind: 'combo', n: 2 }, { kind: 'streak', n: 5 }, { kind: 'gap', n: 1 }] },
  ];
  for (const k of cases) {
    const g = staged(level(), [row(400, [0, 0, 0, 1])]);
    g.streak = k.streak || 0;
    const fired = k.noShot ? null : { gaps: new Set([1, 2].slice(0, k.gaps || 0)), narrow: k.narrow || 1e9 };
    g.explode(g.chains[0], g.chains[0].balls.slice(0, 3), k.lvl || 0, fired);
    const [pop] = after(g, 'pop');
    assert.equal(pop[1].pts, k.want, JSON.stringify(k));
    assert.deepEqual(pop[1].notes, k.notes, JSON.stringify(k));
    assert.equal(g.streak, k.noShot ? k.streak : (k.streak || 0) + 1);
    assert.equal(g.stats.gaps, k.gaps ? 1 : 0);
  }
});

test('a shot through gaps between lanterns earns the gap bonus on its burst, once per gap', () => {
  const cases = [
    { gaps: [60], want: 30 + 250 },
    { gaps: [60, 100], want: 30 + 2 * 250 },
  ];
  for (const { gaps, want } of cases) {
    // Gaps centred on x = 610 on the lower rivers, a pair to complete on the top one.
    const gapped = (w) => [ball(650 - w / 2 - 20, 2), ball(650 + w / 2 + 20, 3)];
    const chains = [row(630, [1, 1]), gapped(gaps[0])];
    const paths = [HIGH, STRAIGHT];
    if (gaps[1]) { chains.push(gapped(gaps[1])); paths.push(LOW); }
    const g = staged(level({ paths, shooter: [610, 650] }), chains);
    shoot(g, 610, 0, 1);
    run(g, 20);
    const [pop] = after(g, 'pop');
    assert.equal(pop[1].pts, want);
    assert.deepEqual(pop[1].notes, [{ kind: 'gap', n: gaps.length }]);
  }
});

test('a shot passes through the lotus for 500 points and flies on to its lantern', () => {
  const g = staged(level(), [row(660, [0, 1])]);
  g.lotus = { x: 640, y: 450, ttl: 9, max: 9 };
  shoot(g, 640, 300, 2);
  assert.deepEqual(types(g).filter((t) => t !== 'fire'), ['lotus', 'hit']);
  assert.deepEqual(g.events[1][1], { x: 640, y: 450, pts: 500 });
  assert.equal(g.score, 500);
  assert.equal(g.lotus, null);
});

test('lanterns under a bridge and in the source cannot be hit', () => {
  const g = staged(level({ bridges: [[[0.3, 0.6]]] }), [[ball(-25, 1), ball(680, 0)]]);
  g.streak = 2;
  shoot(g, 640, 300, 0);
  shoot(g, -65, 300, 0);
  assert.deepEqual(types(g).filter((t) => t !== 'fire'), ['miss', 'miss']);
  assert.equal(g.streak, 0, 'a miss breaks the streak');
  assert.equal(g.trace(-Math.PI / 2), null);
});

test('a firework reaches across chains and under bridges, and sets off the fireworks it catches', () => {
  // Chain 0 along y = 300 from x = -40; chain 1 along y = 380 from x = 480, bridged at s = 20.
  const far = [[480, 380], [1400, 380]];
  const len1 = new SV.Path(far).len;
  const c0 = row(500, [0, 0, 0, 1, 2, 3]);
  c0[1].power = 'bomb';
  const c1 = [ball(-10, 1), ball(20, 2), ball(80, 3, { power: 'bomb' }), ball(170, 1), ball(260, 2)];
  const g = staged(level({ paths: [STRAIGHT, far], bridges: [[], [[10 / len1, 30 / len1]]] }), [c0, c1]);
  assert.equal(g.match(g.chains[0], c0[1], 0, null), true);
  assert.deepEqual(after(g, 'blast').map((e) => [e[1].x, e[1].y, e[1].r].map(Math.round)), [[500, 300, 105], [560, 380, 105]]);
  assert.deepEqual(after(g, 'power').map((e) => e[1].power), ['bomb', 'bomb']);
  const [pop] = after(g, 'pop');
  assert.equal(pop[1].pops.length, 8);
  assert.equal(pop[1].pts, 80);
  assert.deepEqual(g.chains[0].balls.map((q) => q.s), [700]);
  assert.deepEqual(g.chains[1].balls.map((q) => q.s), [-10, 260]);
  assert.deepEqual(g.chains[1].balls.map((q) => q.lvl), [0, 1]);
  assert.equal(g.chains[1].balls[1].linked, false);
});

test('a burst releases the powers of its lanterns in order at its centre', () => {
  const g = staged(level(), [[ball(400, 0, { power: 'aim', ttl: 9 }), ball(440, 0), ball(480, 0, { power: 'slow', ttl: 9 }), ball(520, 1)]]);
  g.match(g.chains[0], g.chains[0].balls[1], 0, null);
  const [pop] = after(g, 'pop');
  assert.deepEqual(after(g, 'power').map((e) => e[1]), [
    { power: 'aim', x: pop[1].x, y: pop[1].y }, { power: 'slow', x: pop[1].x, y: pop[1].y }]);
  assert.deepEqual(types(g), ['pop', 'power', 'power']);
  assert.deepEqual(g.fx, { slow: 8, back: 0, aim: 12 });
});

test('powers set their timers, never add to them, and the firefly speeds shots up', () => {
  const g = staged(level(), [row(600, [0, 1])]);
  g.fx.slow = 5;
  for (const k of SV.POWERS) g.activate(k, 1, 2);
  assert.deepEqual(g.fx, { slow: 8, back: 2.6, aim: 12 });
  assert.deepEqual(after(g, 'power').map((e) => e[1]), SV.POWERS.map((power) => ({ power, x: 1, y: 2 })));
  g.aimAt(640, 0);
  g.fire();
  assert.equal(g.shots[0].vy, -1500);
});

test('the boat never holds a colour that has left the river, unless the river is empty', () => {
  for (let seed = 1; seed <= 20; seed++) {
    const g = staged(level(), [row(400, [0, 0, 0, 1, 2, 1])], { seed });
    g.shooter.cur = 0;
    g.shooter.next = 0;
    g.match(g.chains[0], g.chains[0].balls[0], 0, null);
    assert.ok(g.shooter.cur !== 0 && g.shooter.next !== 0, `seed ${seed}`);
  }
  const g = staged(level(), [row(400, [0, 0, 0])]);
  g.shooter.cur = 0;
  g.shooter.next = 0;
  g.match(g.chains[0], g.chains[0].balls[0], 0, null);
  assert.deepEqual([g.shooter.cur, g.shooter.next], [0, 0]);
});

test('a power lantern is only made when more than six lanterns qualify', () => {
  const unfit = [ball(30, 0), ball(70, 1, { grow: 0.5 }), ball(1000, 2, { power: 'slow', ttl: 20 }), ball(1100, 3)];
  for (const fit of [6, 7]) {
    const list = [...unfit.map((q) => ({ ...q })), ...row(200, Array(fit).fill(1))].sort((a, b) => a.s - b.s);
    const g = staged(level({ bridges: [[[1050 / 1440, 1150 / 1440]]] }), [list]);
    g.powerIn = DT / 2;
    run(g, 1);
    const powered = g.chains[0].balls.filter((q) => q.power && q.s !== 1000);
    assert.equal(powered.length, fit > 6 ? 1 : 0, `${fit} qualify`);
    if (powered.length) {
      assert.ok(powered[0].s >= 200 && SV.POWERS.includes(powered[0].power));
      assert.equal(powered[0].ttl, 15 - DT);
    }
    assert.ok(g.powerIn >= 7 && g.powerIn < 13);
  }
});

test('a power fades after 15 s', () => {
  const g = staged(level(), [[ball(300, 0, { power: 'aim', ttl: 15 })]]);
  run(g, 120 * 15 - 1);
  assert.equal(g.chains[0].balls[0].power, 'aim');
  run(g, 2);
  assert.equal(g.chains[0].balls[0].power, null);
});

test('a lotus blooms on open water, floats 9 s, and the next waits until it is gone', () => {
  const g = staged(level(), [row(300, [0, 1])]);
  assert.ok(g.spots.length > 100);
  const paths = g.level.paths;
  for (const [x, y] of g.spots) {
    assert.ok(SV.dai(x - 640, y - 600) >= 120);
    for (const p of paths) for (let i = 0; i < p.n; i += 8) assert.ok(SV.dai(p.xs[i] - x, p.ys[i] - y) > 46);
  }
  g.lotusIn = DT / 2;
  run(g, 1);
  const [bloom] = after(g, 'bloom');
  assert.deepEqual([g.lotus.x, g.lotus.y], [bloom[1].x, bloom[1].y]);
  assert.ok(g.spots.some(([x, y]) => x === g.lotus.x && y === g.lotus.y));
  const next = g.lotusIn;
  assert.ok(next >= 16 && next < 28);
  run(g, 120 * 9 - 2);
  assert.ok(g.lotus);
  assert.equal(g.lotusIn, next);
  run(g, 2);
  assert.equal(g.lotus, null);
});

test('the ray test finds the first lantern along a line from the boat', () => {
  const g = staged(level({ bridges: [[[680 / 1440, 700 / 1440]]] }), [[ball(600, 0), ball(690, 1), ball(800, 2)]]);
  assert.equal(g.trace(-Math.PI / 2), null, 'the lantern straight up is under the bridge');
  const h = g.trace(Math.atan2(-300, 760 - 640));
  assert.equal(h.i, 2);
  assert.equal(h.c, g.chains[0]);
  assert.ok(Math.abs(h.t - (SV.dai(120, 300) - 37.6)) < 1e-9);
  assert.equal(h.ahead, false);
  const left = g.trace(Math.atan2(-300, 560 - 640));   // seen from downstream
  assert.deepEqual([left.i, left.ahead], [0, true]);
  assert.equal(g.trace(Math.PI / 2), null);
  // A caller's record is filled with the same answer and handed back.
  const out = {};
  assert.equal(g.trace(Math.atan2(-300, 560 - 640), out), out);
  assert.deepEqual(out, left);
  assert.equal(g.trace(Math.PI / 2, out), null);
});

test('a shot touches a lantern exactly when its measured distance is under 37.6, at the edge too', () => {
  // Shots placed 37.6 to either side of a lantern, where rounding leaves the measured
  // distance a hair under 37.6 (a touch) or at it (none).
  const path = new SV.Path(STRAIGHT);
  for (const s of [100, 141.81, 142.92, 300, 517.25]) {
    for (const side of [1, -1]) {
      const g = staged(level(), [[ball(s, 0)]]);
      const p = path.at(s), x = p.x + side * 37.6;
      const want = SV.dai(p.x - x, 0) < 37.6;
      g.touch(shot(x, 300, { vy: -980, color: 1 }));
      assert.equal(after(g, 'hit').length, want ? 1 : 0, `lantern at ${s}, shot at ${x}`);
    }
  }
});

test('a listener that reads the ray test during a step leaves the game as it was', () => {
  // A shot waits 43 units ahead of a lantern that moves 10 units a step; the gust warning
  // comes before the chains move, and a listener casting a ray then must not leave the shot
  // looking at where the lantern was.
  const play = (peek) => {
    const g = staged(level({ speed: 800 }), [[ball(500, 0)]], { sky: 3 });
    const keep = g.on;
    g.on = (type, data) => { keep(type, data); if (peek) g.trace(0); };
    g.chains[0].v = 1200;
    g.gustIn = DT / 2;
    g.shots.push(shot(503, 300, { vy: 1e-4, color: 1 }));
    run(g, 3);
    return g.events.map((e) => [e[0], e[2]]);
  };
  assert.deepEqual(play(false), [['gustWarn', 1], ['hit', 1]]);
  assert.deepEqual(play(true), play(false));
});

// The touch test as defined: the nearest lantern that can be hit, else the gaps walked.
function plainTouch(g, t) {
  let best = 37.6, hit = null;
  g.chains.forEach((c, ci) => c.balls.forEach((q, i) => {
    if (q.s < -20 || c.path.covered(q.s)) return;
    const p = c.path.at(q.s), d = SV.dai(t.x - p.x, t.y - p.y);
    if (d < best) { best = d; hit = [ci, i]; }
  }));
  if (hit) return { hit };
  const gaps = [];
  let narrow = 1e9;
  for (const c of g.chains) {
    const b = c.balls;
    for (let i = 1; i < b.length; i++) {
      const a = b[i - 1], gap = b[i].s - a.s - 40;
      if (gap < 8 || gap > 420 || a.s < 0) continue;
      for (let u = a.s + 20; u <= b[i].s - 20; u += 8) {
        const p = c.path.at(u);
        if (SV.dai(p.x - t.x, p.y - t.y) < 10) { gaps.push(a.id); narrow = Math.min(narrow, gap); break; }
      }
    }
  }
  return { gaps, narrow };
}

test('the touch test and the ray test agree with their plain definitions on crowded real rivers', () => {
  const r = SV.rng(17);
  let hits = 0, gapped = 0;
  for (let trial = 0; trial < 120; trial++) {
    const g = new SV.Game(SV.level(Math.floor(r() * 40)), { seed: trial });
    g.state = 'play';
    for (const c of g.chains) {
      c.balls = [];
      for (let s = -60 + 30 * r(); s < c.path.len + 40;) {
        const grow = r() < 0.1 ? r() : 1;
        c.balls.push(ball(s, Math.floor(r() * 4), { grow }));
        s += 20 * grow + 20 + (r() < 0.15 ? 300 * r() : 0);
      }
    }
    for (let k = 0; k < 25; k++) {
      const t = shot(-60 + 1400 * r(), -60 + 840 * r());
      if (r() < 0.5) {  // close to the touch distance of some lantern
        const c = g.chains[Math.floor(r() * g.chains.length)], q = c.balls[Math.floor(r() * c.balls.length)];
        const p = c.path.at(q.s), a = 6.283 * r(), d = 37.6 * (0.98 + 0.04 * r());
        t.x = p.x + d * Math.cos(a);
        t.y = p.y + d * Math.sin(a);
      }
      let got = null;
      g.insert = (_, c, i) => { got = { hit: [g.chains.indexOf(c), i] }; };
      g._posOk = false;
      g.touch(t);
      if (!got) got = { gaps: [...t.gaps], narrow: t.narrow };
      const want = plainTouch(g, t);
      assert.deepEqual(got, want, `trial ${trial}, shot at ${t.x}, ${t.y}`);
      if (want.hit) hits++;
      else if (want.gaps.length) gapped++;

      const angle = 6.283 * r(), h = g.trace(angle), c = Math.cos(angle), n = Math.sin(angle);
      let best = null;
      g.chains.forEach((ch, ci) => ch.balls.forEach((q, i) => {
        if (q.s < -20 || ch.path.covered(q.s)) return;
        const p = ch.path.at(q.s), dx = p.x - g.shooter.x, dy = p.y - g.shooter.y;
        const along = dx * c + dy * n, off = Math.abs(dx * n - dy * c);
        if (along < 0 || off >= 37.6) return;
        const d = along - Math.sqrt(37.6 * 37.6 - off * off);
        if (!best || d < best[0]) best = [d, ci, i];
      }));
      assert.deepEqual(h && [h.t, g.chains.indexOf(h.c), h.i], best, `trial ${trial}, ray at ${angle}`);
    }
  }
  assert.ok(hits > 300 && gapped > 10, `${hits} hits, ${gapped} gap passes`);
});
