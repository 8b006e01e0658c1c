// Course design rules over all 40 levels: where rivers enter and end, room round the boat,
// room between neighbouring passes, crossings, and lengths that keep each night's difficulty.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRules } from '../lib/engines.mjs';

const SV = await loadRules(['game/js/rules/path.js', 'game/js/rules/levels.js', 'game/js/rules/rivers.js']);
const LEVELS = [...Array(40).keys()];

// What the level table fixes for the courses we design: points, first and last point.
const DRAWN = {
  1: [17, [-40, 120], [940, 600]], 6: [21, [110, -40], [650, 340]], 7: [23, [1320, 112], [1060, 275]],
  10: [23, [1320, 120], [1120, 540]], 11: [20, [-40, 130], [980, 440]], 13: [17, [1320, 640], [670, 280]],
  20: [23, [1320, 130], [960, 225]], 21: [22, [-40, 160], [190, 350]], 23: [22, [-40, 590], [1010, 400]],
  24: [17, [1320, 120], [980, 600]], 26: [20, [770, -40], [690, 390]], 27: [21, [-40, 105], [150, 240]],
  30: [22, [-40, 120], [965, 500]], 33: [22, [-40, 590], [1140, 668]], 36: [33, [72, 780], [980, 610]],
};
const CROSSINGS = { 12: 1, 14: 2, 23: 2, 24: 1, 25: 1, 32: 1, 33: 2, 34: 1, 37: 3 };

const allCrossings = SV.riverCrossings;
const crowded = SV.riverCrowded;

// Each rule collects every level that breaks it, so one run shows the whole picture.
function check(rule) {
  const problems = [];
  rule((ok, message) => { if (!ok) problems.push(message); });
  assert.deepEqual(problems, []);
}

test('the hand-drawn courses keep the points, ends and counts the level table fixes', () => check((expect) => {
  for (const [i, [count, first, last]] of Object.entries(DRAWN)) {
    const [course, ...others] = SV.maps[i].paths;
    expect(others.length === 0, `level ${i} has more than one course`);
    expect(course.pts.length === count, `level ${i} has ${course.pts.length} control points`);
    expect(String(course.pts[0]) === String(first), `level ${i} starts at ${course.pts[0]}`);
    expect(String(course.pts.at(-1)) === String(last), `level ${i} ends at ${course.pts.at(-1)}`);
  }
}));

// The rules themselves live in rivers.js, where the workshop marks a drawn river with them.
test('every level keeps every course design rule', () => check((expect) => {
  for (const i of LEVELS) {
    for (const r of SV.riverRules(SV.mapPaths(i), SV.maps[i].shooter, Math.floor(i / 10) + 1)) {
      const { rule, course, at, text, ...measured } = r;
      expect(false, `level ${i} course ${course} breaks "${rule}" at ${at} ${JSON.stringify(measured)}`);
    }
  }
}));

test('the length table of each night spans its levels\' whole lengths, one course or several', () => {
  const span = (list) => [Math.min(...list), Math.max(...list)];
  const table = [0, 1, 2, 3].map((night) => {
    const lens = LEVELS.filter((i) => Math.floor(i / 10) === night).map((i) => SV.mapPaths(i));
    const total = (paths) => paths.reduce((sum, p) => sum + p.len, 0);
    return { one: span(lens.filter((p) => p.length === 1).map(total)), many: span(lens.filter((p) => p.length > 1).map(total)) };
  });
  assert.deepEqual(SV.RIVER_LENGTH, table);
});

test('courses cross exactly where the level lists crossings, and nowhere else', () => check((expect) => {
  for (const i of LEVELS) {
    const paths = SV.mapPaths(i), want = CROSSINGS[i] || 0, found = allCrossings(paths);
    expect(Boolean(SV.maps[i].cross) === want > 0, `level ${i} lists crossings it should not, or none`);
    expect(found.length === want, `level ${i} crosses ${found.length} times: ${found.map((c) => `${Math.round(c.x)},${Math.round(c.y)}`).join(' ')}`);
    if (want) expect(paths.crossings === want, `level ${i}: the crossing step found ${paths.crossings}`);
  }
}));

test('the crossing step itself finds no crossing on the levels listed without one', () => check((expect) => {
  // A copy of each such map, with a cross list, added past the 40 levels in this process only.
  for (const i of LEVELS.filter((k) => !SV.maps[k].cross)) {
    SV.maps.push({ ...SV.maps[i], cross: [0] });
    const found = SV.mapPaths(SV.maps.length - 1).crossings;
    expect(found === 0, `level ${i}: the crossing step finds ${found}`);
  }
}));

test('hand-drawn courses are as long as the fixed single-course levels of their night', () => check((expect) => {
  const range = [0, 1, 2, 3].map((night) => {
    const lens = LEVELS.filter((i) => Math.floor(i / 10) === night && !DRAWN[i] && SV.maps[i].paths.length === 1)
      .map((i) => SV.mapPaths(i)[0].len);
    return [Math.min(...lens), Math.max(...lens)];
  });
  for (const i of Object.keys(DRAWN)) {
    const len = SV.mapPaths(i)[0].len, [lo, hi] = range[Math.floor(i / 10)];
    expect(len >= lo && len <= hi, `level ${i} is ${len} long, outside ${lo}..${hi}`);
  }
}));

test('the spacing rule flags a hairpin too narrow for two passes and spares a crossing', () => {
  const hairpin = (w) => [new SV.Path([[-40, 300], [900, 300], [900 + w / 2, 300 + w / 2], [900, 300 + w], [100, 300 + w]])];
  assert.ok(crowded(hairpin(40)).length > 0);
  assert.deepEqual(crowded(hairpin(90)), []);
  const across = [new SV.Path([[-40, 300], [1000, 300]]), new SV.Path([[500, -40], [500, 700]])];
  assert.equal(allCrossings(across).length, 1);
  assert.deepEqual(crowded(across), []);
  // A crossing in the grid cell next to the one where its sample segment starts.
  const offCell = [new SV.Path([[-41, 5], [300, 5]]), new SV.Path([[8.5, -40], [8.5, 300]])];
  assert.equal(allCrossings(offCell).length, 1);
  const loop = [new SV.Path([[0, 300], [300, 300], [420, 200], [300, 90], [200, 200], [260, 420]])];
  assert.equal(allCrossings(loop).length, 1);
});
