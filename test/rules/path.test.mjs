// Deterministic math and river courses: the numbers every engine must agree on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRules, runIn, ENGINES } from '../lib/engines.mjs';

const SV = await loadRules(['game/js/rules/path.js']);
const take = (g, k) => Array.from({ length: k }, g);
const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} is not within ${eps} of ${b}`);

test('mulberry32 gives the published sequence from seed 0 and stays in [0, 1)', () => {
  // First outputs of the reference mulberry32 for seed 0 (state words 0x6D2B79F5, ...).
  const g = SV.rng(0);
  assert.deepEqual(take(g, 3), [0.26642920868471265, 0.0003297457005828619, 0.2232720274478197]);
  for (const v of take(SV.rng(12345), 10000)) assert.ok(v >= 0 && v < 1);
});

test('seeds are taken as unsigned 32-bit words', () => {
  for (const [a, b] of [[0, 2 ** 32], [3.7, 3], [-1, 4294967295], [-3.7, 4294967293], [2 ** 32 + 5, 5]]) {
    assert.deepEqual(take(SV.rng(a), 8), take(SV.rng(b), 8), `seed ${a} against ${b}`);
  }
  assert.notDeepEqual(take(SV.rng(1), 4), take(SV.rng(2), 4));
});

test('tron rounds to six decimals with ties towards plus infinity', () => {
  const cases = [[-2.5 / 1e6, -0.000002], [2.5 / 1e6, 0.000003], [1.2345674, 1.234567], [1.2345676, 1.234568],
    [-1.2345676, -1.234568], [1e-7, 0], [123.0000005, 123.000001]];
  for (const [v, want] of cases) assert.equal(SV.tron(v), want, `tron(${v})`);
});

test('dai, clamp and lerp are the plain formulas', () => {
  assert.equal(SV.dai(3, 4), 5);
  assert.equal(SV.dai(-6, 8), 10);
  assert.equal(SV.dai(0, 0), 0);
  assert.deepEqual([SV.clamp(-1, 0, 5), SV.clamp(9, 0, 5), SV.clamp(2.5, 0, 5)], [0, 5, 2.5]);
  assert.deepEqual([SV.lerp(2, 6, 0), SV.lerp(2, 6, 1), SV.lerp(2, 6, 0.25), SV.lerp(2, 6, -1)], [2, 6, 3, -2]);
});

test('a two-point course is resampled to points 2 apart and runs on straight past both ends', () => {
  const p = new SV.Path([[0, 0], [10, 0]]);
  assert.equal(p.n, 6);
  assert.equal(p.len, 10);
  assert.deepEqual(p.xs, [0, 2, 4, 6, 8, 10]);
  assert.deepEqual(p.ys, [0, 0, 0, 0, 0, 0]);
  assert.deepEqual(p.at(-10), { x: -10, y: 0, tx: 1, ty: 0 });
  assert.deepEqual(p.at(14), { x: 14, y: 0, tx: 1, ty: 0 });
  assert.deepEqual(p.at(3), { x: 3, y: 0, tx: 1, ty: 0 });
  assert.deepEqual(p.end, { x: 10, y: 0, tx: 1, ty: 0 });
});

test('a straight three-point course ends at its last whole step, one step short of its 10 units', () => {
  const p = new SV.Path([[0, 0], [3, 4], [6, 8]]);
  assert.equal(p.len, 8);
  assert.equal(p.n, 5);
  near(p.end.x, 4.8, 1e-6);
  near(p.end.y, 6.4, 1e-6);
});

test('consecutive points of a curved course lie one step apart and its length is a multiple of 2', () => {
  const p = new SV.Path([[-40, 135], [200, 118], [500, 110], [850, 115], [1085, 170], [1180, 350], [1095, 560],
    [850, 645], [550, 650], [280, 605], [165, 440], [225, 290], [370, 250]]);
  assert.equal(p.len % 2, 0);
  assert.equal(p.len, (p.n - 1) * 2);
  assert.deepEqual([p.xs[0], p.ys[0]], [-40, 135]);
  for (let i = 1; i < p.n; i++) {
    const d = SV.dai(p.xs[i] - p.xs[i - 1], p.ys[i] - p.ys[i - 1]);
    assert.ok(d <= 2 + 1e-9 && d > 1.9, `step ${i} is ${d}`);
  }
});

test('coincident control points neither divide by zero nor add points', () => {
  const p = new SV.Path([[0, 0], [0, 0], [20, 0], [20, 0]]);
  assert.equal(p.len, 20);
  for (const v of [...p.xs, ...p.ys]) assert.ok(Number.isFinite(v));
});

test('a course of fewer than two points or shorter than one step is refused', () => {
  for (const pts of [undefined, [], [[0, 0]], [[5, 5], [5, 5]], [[0, 0], [1.5, 0]]]) {
    assert.throws(() => new SV.Path(pts), JSON.stringify(pts));
  }
});

test('at fills the caller\'s record and returns it; directions are unit vectors', () => {
  const p = new SV.Path([[0, 0], [200, 100], [400, 0]]);
  const o = { x: 0, y: 0, tx: 0, ty: 0 };
  for (const s of [-50, 0, 1, 77.3, p.len / 2, p.len - 0.5, p.len, p.len + 30]) {
    assert.equal(p.at(s, o), o);
    near(SV.dai(o.tx, o.ty), 1, 1e-12);
    assert.deepEqual(p.at(s), { ...o });
  }
  // Interpolates linearly between neighbouring points.
  p.at(5, o);
  near(o.x, (p.xs[2] + p.xs[3]) / 2);
  near(o.y, (p.ys[2] + p.ys[3]) / 2);
});

test('bridges are fractions of the finished length and cover strictly inside their ends', () => {
  const p = new SV.Path([[0, 0], [1000, 0]], [[0.2, 0.3], [0.5, 0.55]]);
  assert.equal(p.len, 1000);
  assert.deepEqual(p.bridges, [[200, 300], [500, 550]]);
  const cases = [[200, false], [200.0001, true], [250, true], [299.9999, true], [300, false],
    [199.9, false], [400, false], [500, false], [525, true], [550, false]];
  for (const [s, want] of cases) assert.equal(p.covered(s), want, `covered(${s})`);
  assert.equal(new SV.Path([[0, 0], [10, 0]]).covered(5), false);
});

test('node, gjs and jsc compute the same random streams and the same courses', () => {
  const code = `
    var out = [], g = SV.rng(987654321), h = SV.rng(-1);
    for (var i = 0; i < 200; i++) out.push(g(), h());
    var p = new SV.Path([[-40, 135], [200, 118], [500, 110], [850, 115], [1085, 170], [1180, 350], [1095, 560],
      [850, 645], [550, 650], [280, 605], [165, 440], [225, 290], [370, 250]]);
    out.push(p.n, p.len);
    for (var k = 0; k < p.n; k += 37) out.push(p.xs[k], p.ys[k]);
    var o = {};
    for (var s = -20; s < p.len + 20; s += 97.3) { p.at(s, o); out.push(o.x, o.y, o.tx, o.ty); }
    out.push(SV.tron(Math.sin(1.234) * 300), SV.dai(1e-3, 7.77));
    print(JSON.stringify(out));`;
  const results = ENGINES.map((e) => runIn(e, code, ['game/js/rules/path.js']).trim());
  assert.ok(results[0].length > 1000);
  for (let k = 1; k < ENGINES.length; k++) assert.equal(results[k], results[0], `${ENGINES[k]} differs from node`);
});
