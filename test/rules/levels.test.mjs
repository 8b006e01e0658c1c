// The level catalogue: level records, mirrored and generated courses, crossing bridges,
// the cache, and the sky of a game; the same numbers under node, gjs and jsc.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadRules, runIn, ENGINES } from '../lib/engines.mjs';
import { describe as describeLevels, FILE as RECORDED, SKY_SEEDS } from './fixtures/paths-levels.mjs';

const FILES = ['game/js/rules/path.js', 'game/js/rules/levels.js'];
const SV = await loadRules(FILES);
const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} is not within ${eps} of ${b}`);

const START = [0.36, 0.34, 0.34, 0.32, 0.32, 0.32, 0.3, 0.3, 0.3, 0.3];
const RUN = [0.46, 0.44, 0.42, 0.42, 0.42, 0.42, 0.4, 0.4, 0.4, 0.4];

test('every level record follows from its place in the catalogue and its own map, and holds its words in both languages', () => {
  assert.equal(SV.maps.length, SV.LEVELS);
  assert.equal(SV.LEVELS, 40);
  assert.equal(SV.NIGHTS, 4);
  const names = new Set();
  SV.maps.forEach((m, i) => {
    const L = SV.level(i);
    assert.deepEqual([L.name, L.theme, L.shooter], [m.name, m.theme, m.shooter], `level ${i}`);
    assert.deepEqual([L.index, L.map, L.night, L.glow], [i, i, Math.floor(i / 10) + 1, Math.floor(i / 10) % 2 === 1], `level ${i}`);
    assert.deepEqual([L.start, L.run], [START[i % 10], RUN[i % 10]], `level ${i}`);
    assert.equal(L.paths.length, m.paths.length);
    assert.ok(L.colors >= 4 && L.colors <= 6);
    names.add(m.name);
    for (const text of [m.name, m.en, ...m.about]) assert.ok(typeof text === 'string' && text.length > 0 && text === text.normalize('NFC'), `level ${i}: ${text}`);
    assert.equal(m.about.length, 2, `level ${i}`);
  });
  assert.equal(names.size, SV.LEVELS, 'every level has a name of its own');
});

test('speeds follow the tune, night, share and pace product, rounded to a tenth', () => {
  // 44 x 1 x 0.565 x 10 = 248.6; 41 x 1.14 x 0.42 x 0.88 x 10 = 172.75 rounds up; 48 x 1.2 x 10 = 576.
  const cases = [[4, 24.9, 4, 3400], [10, 36.4, 4, 1888], [22, 17.3, 5, 3915], [39, 57.6, 6, 7500]];
  for (const [i, speed, colors, target] of cases) {
    const L = SV.level(i);
    assert.deepEqual([L.speed, L.colors, L.target], [speed, colors, target], `level ${i}`);
  }
});

test('a level record is new on every call while its courses and boat are shared', () => {
  const a = SV.level(7), b = SV.level(7);
  assert.notEqual(a, b);
  a.speed = 1;
  assert.equal(SV.level(7).speed, 46);
  assert.equal(a.paths, b.paths);
  assert.equal(a.shooter, b.shooter);
  assert.equal(a.paths, SV.mapPaths(7));
});

test('mirrored courses are the half turn, left-right and top-bottom images of their first course', () => {
  const W = SV.W;
  const cases = [[4, ([x, y]) => [W - x, 776 - y]], [8, ([x, y]) => [W - x, 776 - y]],
    [14, ([x, y]) => [W - x, y]], [18, ([x, y]) => [W - x, y]], [22, ([x, y]) => [W - x, y]],
    [32, ([x, y]) => [W - x, 776 - y]], [37, ([x, y]) => [x, 776 - y]]];
  for (const [i, f] of cases) {
    const [first, second] = SV.maps[i].paths;
    assert.deepEqual(second.pts, first.pts.map(f), `level ${i}`);
  }
  assert.deepEqual(SV.maps[4].paths[0].pts[0], [-40, 120]);
  assert.deepEqual(SV.maps[4].paths[1].pts[0], [1320, 656]);
});

test('generated courses start with their lead points and are rounded to six decimals', () => {
  const cases = [[2, [[40, 780], [42, 600]]], [9, [[1242, 780], [1240, 600]]], [18, [[560, -60], [535, 130]]],
    [25, [[40, 780], [42, 600]]], [35, [[-40, 470], [60, 420]]], [28, [[-40, 660], [110, 668], [220, 655], [285, 618]]]];
  for (const [i, lead] of cases) assert.deepEqual(SV.maps[i].paths[0].pts.slice(0, lead.length), lead, `level ${i}`);
  assert.deepEqual(SV.maps[25].paths[1].pts.slice(0, 3), [[1340, 500], [1200, 480], [1100, 440]]);
  assert.deepEqual(SV.maps[28].paths[0].pts.slice(-2), [[1000, 625], [935, 665]]);
  // Mirror images are plain arithmetic on these and need no rounding of their own.
  for (const i of [2, 5, 9, 15, 16, 17, 18, 25, 28, 31, 35, 38, 39]) {
    for (const c of i === 18 ? SV.maps[i].paths.slice(0, 1) : SV.maps[i].paths) {
      for (const [x, y] of c.pts) assert.ok(SV.tron(x) === x && SV.tron(y) === y, `level ${i} point ${x}, ${y}`);
    }
  }
  // Level 2's spiral starts at angle pi: straight left of the centre at the outer radius.
  assert.deepEqual(SV.maps[2].paths[0].pts[2], [SV.tron(640 - 592), SV.tron(392 + 300 * Math.sin(Math.PI))]);
  // The snake of level 19 runs its first column down from y 150 to the bend.
  assert.deepEqual(SV.maps[19].paths[0].pts.slice(0, 4), [[90, -40], [90, 150], [90, 395], [90, 615]]);
});

test('level 0 is 2940 units long with its whirlpool inside the loop', () => {
  const [p] = SV.mapPaths(0);
  assert.equal(p.len, 2940);
  assert.equal(p.n, 1471);
  near(p.end.x, 368.4, 0.05, 'whirlpool x');
  near(p.end.y, 250.4, 0.05, 'whirlpool y');
});

test('fixed bridges become distances along the finished course', () => {
  const cases = [[3, 3576, [[715.2, 965.5], [1788.0, 2038.3], [2646.2, 2825.0]]], [6, null, null], [9, null, null], [19, null, null]];
  for (const [i, len, want] of cases) {
    const [p] = SV.mapPaths(i);
    const fractions = SV.maps[i].paths[0].bridges;
    if (len) assert.equal(p.len, len);
    p.bridges.forEach(([a, b], k) => {
      near(a, fractions[k][0] * p.len, 1e-9, `level ${i} bridge ${k}`);
      near(b, fractions[k][1] * p.len, 1e-9, `level ${i} bridge ${k}`);
      if (want) { near(a, want[k][0], 0.05, `level ${i} bridge ${k} from`); near(b, want[k][1], 0.05, `level ${i} bridge ${k} to`); }
    });
    assert.equal(p.bridges.length, fractions.length);
  }
});

test('level 12 crosses itself once, bridged on its first passage', () => {
  const paths = SV.mapPaths(12);
  assert.equal(paths.crossings, 1);
  const [[a, b], ...rest] = paths[0].bridges;
  assert.deepEqual(rest, []);
  near((a + b) / 2, 1249, 0.5, 'crossing');
  near((b - a) / 2, 55.4, 0.05, 'half');
  near(a, 1193.8, 0.05, 'from');
  near(b, 1304.5, 0.05, 'to');
  assert.ok(paths[0].covered(1249) && !paths[0].covered(1193) && !paths[0].covered(1306));
});

test('level 14 crosses twice on the mirror line, one bridge on each course', () => {
  const [p, q] = SV.mapPaths(14);
  assert.equal(SV.mapPaths(14).crossings, 2);
  const cases = [[p, 741.6, 77.7], [q, 1513.9, 87.0]];
  for (const [course, at, half] of cases) {
    assert.equal(course.bridges.length, 1);
    const [a, b] = course.bridges[0];
    near((a + b) / 2, at, 0.05, 'crossing');
    near((b - a) / 2, half, 0.05, 'half');
    near(course.at(at).x, 640, 0.5, 'on the mirror line');
  }
  // Mirror images cross at the same distance on both courses.
  near(q.at(741.6).x, 640, 0.5, 'course 1 at the first crossing');
});

test('crossing counts and the courses that take their bridges follow the cross lists', () => {
  // level: [crossings, bridges added to each course by the crossing step]
  const cases = { 12: [1, [1]], 14: [2, [1, 1]], 23: [2, [2]], 24: [1, [1]], 25: [1, [1, 0]], 32: [1, [1, 0, 0]],
    33: [2, [2]], 34: [1, [1]], 37: [3, [2, 1]] };
  for (const [i, [count, bridges]] of Object.entries(cases)) {
    const paths = SV.mapPaths(i), fixed = SV.maps[i].paths.map((c) => (c.bridges || []).length);
    assert.equal(paths.crossings, count, `level ${i}`);
    assert.deepEqual(paths.map((p, k) => p.bridges.length - fixed[k]), bridges, `level ${i}`);
  }
  for (let i = 0; i < 40; i++) if (!SV.maps[i].cross) assert.equal(SV.mapPaths(i).crossings, undefined, `level ${i}`);
});

// The crossing step as defined, every chord against every chord in order, with no search grid.
function plainWeave(paths, cross) {
  const J = 5, added = paths.map(() => []);
  let k = 0;
  for (let a = 0; a < paths.length; a++) {
    for (let b = a; b < paths.length; b++) {
      const A = paths[a], B = paths[b];
      for (let i = 0; i + J < A.n; i += J) {
        for (let j = a === b ? i + 60 : 0; j + J < B.n; j += J) {
          const px = A.xs[i], py = A.ys[i], qx = B.xs[j], qy = B.ys[j];
          if (Math.abs(qx - px) > 24 || Math.abs(qy - py) > 24) continue;
          const rx = A.xs[i + J] - px, ry = A.ys[i + J] - py, sx = B.xs[j + J] - qx, sy = B.ys[j + J] - qy;
          const den = rx * sy - ry * sx;
          if (den === 0) continue;
          const t = ((qx - px) * sy - (qy - py) * sx) / den, u = ((qx - px) * ry - (qy - py) * rx) / den;
          if (!(t >= 0 && t < 1 && u >= 0 && u < 1)) continue;
          const s = 2 * i + 10 * t, v = 2 * j + 10 * u, pa = A.at(s), pb = B.at(v);
          const half = Math.min(130, 48 / Math.max(0.3, Math.abs(pa.tx * pb.ty - pa.ty * pb.tx)) + 6);
          if (cross[k % cross.length] === 1) added[b].push([v - half, v + half]);
          else added[a].push([s - half, s + half]);
          k++;
        }
      }
    }
  }
  return { crossings: k, added };
}

test('the crossing step finds exactly the crossings of the plain chord-by-chord search, in its order', () => {
  for (let i = 0; i < 40; i++) {
    const cross = SV.maps[i].cross || [0, 1, 1];
    // Fresh courses with the level's own bridges only, so the search sees no bridges of its own.
    const fresh = SV.maps[i].paths.map((c) => new SV.Path(c.pts, c.bridges));
    const want = plainWeave(fresh, cross);
    SV.maps.push({ ...SV.maps[i], cross });
    const got = SV.mapPaths(SV.maps.length - 1);
    assert.equal(got.crossings, want.crossings, `level ${i}`);
    got.forEach((p, c) => assert.deepEqual(p.bridges, [...fresh[c].bridges, ...want.added[c]], `level ${i} course ${c}`));
  }
  // Tangled random courses, some of them on whole multiples of the search cell, cross many times.
  const g = SV.rng(2024);
  const coord = (size) => (g() < 0.3 ? 24 * Math.floor(g() * size / 24) : Math.round(g() * size * 100) / 100);
  for (let m = 0; m < 40; m++) {
    const courses = Array.from({ length: 1 + Math.floor(g() * 3) }, () =>
      Array.from({ length: 3 + Math.floor(g() * 8) }, () => [coord(SV.W), coord(SV.H)]));
    const fresh = courses.map((pts) => new SV.Path(pts)), want = plainWeave(fresh, [0, 1]);
    SV.maps.push({ name: 'tangle', theme: 'night', shooter: [640, 392], paths: courses.map((pts) => ({ pts })), cross: [0, 1] });
    const got = SV.mapPaths(SV.maps.length - 1);
    assert.equal(got.crossings, want.crossings, `tangle ${m}`);
    got.forEach((p, c) => assert.deepEqual(p.bridges, want.added[c], `tangle ${m} course ${c}`));
  }
});

// Small maps run through the crossing step, added past the 40 levels in this process only.
function woven(courses, cross) {
  SV.maps.push({ name: 'fixture', theme: 'night', shooter: [640, 392], paths: courses.map((pts) => ({ pts })), cross });
  return SV.mapPaths(SV.maps.length - 1);
}
const LOOP = [[0, 300], [300, 300], [420, 200], [300, 90], [200, 200], [260, 420]];

test('the crossing step bridges the course that the cross list names', () => {
  // Crossings sit inside chords: one exactly on a chord's end may be rounded out of both.
  const ACROSS = [[[0, 103], [200, 103]], [[101, 0], [101, 200]]];
  const THREE = [[[0, 103], [200, 103]], [[0, 303], [200, 303]], [[101, 0], [101, 400]]];
  const cases = [
    // courses, cross, crossings, bridges of each course
    ['right angle, first course under', ACROSS, [0], 1, [[[47, 155]], []]],
    ['right angle, second course under', ACROSS, [1], 1, [[], [[49, 157]]]],
    ['shallow crossing, longest bridge', [[[5, 100], [405, 100]], [[0, 80], [400, 120]]], [0], 1, [[[65, 325]], []]],
    ['parallel courses', [[[0, 100], [200, 100]], [[0, 150], [200, 150]]], [0], 0, [[], []]],
    ['three courses, numbered by pair', THREE, [1, 0], 2, [[], [[47, 155]], [[49, 157]]]],
    ['the list repeats for later crossings', THREE, [1], 2, [[], [], [[49, 157], [249, 357]]]],
  ];
  for (const [what, courses, cross, count, bridges] of cases) {
    const paths = woven(courses, cross);
    assert.equal(paths.crossings, count, what);
    assert.deepEqual(paths.map((p) => p.bridges.map(([a, b]) => [Math.round(a), Math.round(b)])), bridges, what);
  }
});

test('a course crossing itself takes the bridge on its first or second passage', () => {
  const first = woven([LOOP], [0]), second = woven([LOOP], [1]);
  assert.equal(first.crossings, 1);
  assert.equal(second.crossings, 1);
  const [a] = first[0].bridges, [b] = second[0].bridges;
  assert.ok(first[0].covered((a[0] + a[1]) / 2));
  // Both bridges lie over the same spot, on passages at least 120 units apart along the course.
  const pa = first[0].at((a[0] + a[1]) / 2), pb = second[0].at((b[0] + b[1]) / 2);
  assert.ok(SV.dai(pa.x - pb.x, pa.y - pb.y) < 1);
  assert.ok(b[0] - a[0] > 120, `${a} then ${b}`);
});

test('a bridge spans 108 units at a right angle and at most 260 at a shallow crossing', () => {
  for (let i = 0; i < 40; i++) {
    for (const p of SV.mapPaths(i)) {
      const fixed = (SV.maps[i].paths[SV.mapPaths(i).indexOf(p)].bridges || []).length;
      for (const [a, b] of p.bridges.slice(fixed)) assert.ok(b - a >= 108 - 1e-9 && b - a <= 260 + 1e-9, `level ${i}: ${b - a}`);
    }
  }
});

test('the cache returns the same courses and never bridges a crossing twice', () => {
  for (const i of [12, 14, 37]) {
    const first = SV.mapPaths(i), bridges = JSON.stringify(first.map((p) => p.bridges));
    const again = SV.mapPaths(i);
    assert.equal(again, first);
    again.forEach((p, k) => assert.equal(p, first[k]));
    assert.equal(JSON.stringify(SV.level(i).paths.map((p) => p.bridges)), bridges);
  }
});

test('the first three levels are always clear and every sky follows from level and seed', () => {
  const seeds = [0, 1, 2, 12345, 2 ** 31, 4294967295, 0x1B873593];
  for (const i of [0, 1, 2]) for (const s of seeds) assert.equal(SV.skyOf(i, s), 0);
  for (const i of [3, 17, 25, 39]) {
    for (const s of seeds) {
      const sky = SV.skyOf(i, s);
      assert.ok([0, SV.RAIN, SV.STORM, SV.WIND].includes(sky));
      assert.equal(SV.skyOf(i, s), sky);
    }
  }
  assert.deepEqual([SV.RAIN, SV.STORM, SV.WIND], [1, 2, 3]);
});

test('the sky is drawn from its own stream: one draw against the night\'s odds, then one for the kind', () => {
  const ODDS = [0.3, 0.4, 0.5, 0.6];
  for (const i of [3, 9, 10, 24, 31, 39]) {
    for (const seed of [...SKY_SEEDS, 3.7, -1, 2 ** 40 + 99]) {
      const g = SV.rng(((seed % 2 ** 32) >>> 0) ^ 0x1B873593);
      const x = g(), want = x > ODDS[Math.floor(i / 10)] ? 0 : 1 + Math.floor(3 * g());
      assert.equal(SV.skyOf(i, seed), want, `level ${i} seed ${seed}`);
    }
  }
});

test('bad weather comes at each night\'s odds, its three kinds equally often', () => {
  const N = 20000;
  [[5, 0.3], [15, 0.4], [25, 0.5], [35, 0.6]].forEach(([i, odds]) => {
    const count = [0, 0, 0, 0];
    for (let s = 0; s < N; s++) count[SV.skyOf(i, s * 7919)]++;
    near((N - count[0]) / N, odds, 0.02, `level ${i} bad weather`);
    for (const k of [1, 2, 3]) near(count[k] / N, odds / 3, 0.02, `level ${i} sky ${k}`);
  });
  // Levels of one night share their odds, and the sky does not depend on the level beyond that.
  for (const s of [3, 99, 4242]) assert.equal(SV.skyOf(13, s), SV.skyOf(19, s));
});

test('node, gjs and jsc build the same 40 levels and the same skies', () => {
  // The recorded description itself, run in each engine: plain enough for all three.
  const code = `var SKY_SEEDS = ${JSON.stringify(SKY_SEEDS)};\n${describeLevels}\nprint(JSON.stringify(describe(SV)));`;
  const results = ENGINES.map((e) => runIn(e, code, FILES).trim());
  assert.equal(JSON.parse(results[0]).length, 40);
  for (let k = 1; k < ENGINES.length; k++) assert.equal(results[k], results[0], `${ENGINES[k]} differs from node`);
});

test('every level keeps its recorded records, courses, bridges, crossings and skies', () => {
  // Replays and game fixtures rest on these numbers; see fixtures/paths-levels.mjs to change them.
  const want = JSON.parse(readFileSync(RECORDED, 'utf8'));
  const got = JSON.parse(JSON.stringify(describeLevels(SV)));
  const changed = got.filter((l, i) => JSON.stringify(l) !== JSON.stringify(want[i])).map((l) => l.index);
  assert.deepEqual(changed, [], `levels whose numbers changed: ${changed.join(', ')}`);
  assert.equal(got.length, want.length);
});
