// Drawn rivers without a page: the design rules' markers on crafted bad rivers, river codes
// and files (round trip, versions, refusals), the level a river builds, and a code opening
// the same river and the same bot game under node, gjs and jsc.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadRules, runIn, ENGINES, RULES } from '../lib/engines.mjs';
import { withNameBytes, BAD_NAMES } from './fixtures/crafted-codes.mjs';

const FILES = RULES;
const SV = await loadRules(FILES);
const clone = (o) => JSON.parse(JSON.stringify(o));
const rulesOf = (d, paths = SV.riverPaths(d)) => SV.riverRules(paths, d.boat, d.night);
// Level 0 keeps every rule and has whole-number points: the base every bad river bends. On
// night four its length lies well inside the night's range, so a bend leaves it there.
const GOOD = { ...SV.riverOfLevel(0), night: 4 };
const bent = (change) => { const d = clone(GOOD); change(d); return d; };
const near = (at, want, r) => Math.hypot(at[0] - want[0], at[1] - want[1]) <= r;

// ---------------------------------------------------------------------------------------
// The rules' markers

// Each river breaks one rule; its marker must lie within `r` of where the fault was made.
const BAD = [
  ['start', 'the course begins on the board', (d) => { d.courses[0][0] = [30, 135]; }, [30, 135], 5],
  ['enter', 'a second course runs only above the board', (d) => {
    d.courses.push([[-40, -60], [400, -70], [900, -60], [1320, -50]]);
  }, [1280, 0], 60],
  ['leave', 'a bend swings out past the right edge', (d) => { d.courses[0][4] = [1340, 170]; }, [1280, 170], 60],
  ['band', 'a bend rises into the heads-up row', (d) => { d.courses[0][3] = [850, 20]; }, [850, 25], 30],
  ['boat', 'the boat sits on the water', (d) => { d.boat = [640, 180]; }, [640, 130], 60],
  ['pool', 'the whirlpool opens beside the boat', (d) => { d.boat = [470, 300]; }, [370, 250], 4],
  ['crowd', 'the end runs back 50 under the first pass', (d) => { d.courses[0].push([560, 165]); }, [540, 140], 40],
  ['short', 'the course is too short for night three', (d) => { d.night = 3; }, null],
  ['long', 'the longest course of night two is too long for night four', (d) => { Object.assign(d, SV.riverOfLevel(19), { night: 4 }); }, null],
];

test('a river that keeps every rule gets no marker', () => {
  assert.deepEqual(rulesOf(GOOD), []);
});

for (const [rule, what, change, where, r] of BAD) {
  test(`a river where ${what} is marked "${rule}" there, in words the English table holds`, () => {
    const d = bent(change), found = rulesOf(d);
    assert.deepEqual(found.map((f) => f.rule), [rule], JSON.stringify(found));
    const [f] = found;
    assert.ok(f.at.every(Number.isInteger) && f.at[0] >= 0 && f.at[0] <= SV.W && f.at[1] >= 0 && f.at[1] <= SV.H, `${f.at} on the board`);
    if (where) assert.ok(near(f.at, where, r), `marker at ${f.at}, fault made at ${where}`);
    assert.equal(f.text, SV.RIVER_RULES[rule]);
  });
}

test('an unbridged crossing is marked where it crosses; the river\'s own courses are bridged', () => {
  const d = bent((r) => { r.courses.push([[700, -40], [700, 200], [760, 300]]); });
  const raw = d.courses.map((pts) => new SV.Path(pts));
  const marks = rulesOf(d, raw).filter((f) => f.rule === 'bridge');
  assert.equal(marks.length, 1);
  assert.ok(near(marks[0].at, [700, 115], 12), `${marks[0].at}`);
  assert.deepEqual(rulesOf(d).filter((f) => f.rule === 'bridge'), []);
  assert.ok(SV.riverPaths(d).some((p) => p.bridges.length));
});

test('every rule\'s text, every refusal\'s and every store failure\'s is a key of the English table', async () => {
  await loadRules(['game/js/texts/i18n.js', 'game/js/stores/stores.js', 'game/js/stores/keep.js']);
  for (const text of [...Object.values(SV.RIVER_RULES), ...Object.values(SV.RIVER_ERRORS), ...Object.values(SV.KEEP_CAUSES)]) {
    assert.ok(SV.EN[text], text);
  }
});

// ---------------------------------------------------------------------------------------
// Codes and files

const RIVERS = [
  ['the blank river', SV.blankRiver()],
  ['a copy of a spiral level, tenths and all', SV.riverOfLevel(2)],
  ['three courses in a storm', { ...SV.riverOfLevel(38), sky: SV.STORM, colors: 6, target: 20000 }],
  ['a name in Vietnamese with an emoji', { ...SV.riverOfLevel(12), name: 'Sông Hương 🌙 ở Huế' }],
  ['the far corners of every limit', {
    name: 'x'.repeat(40), night: 4, pace: 9, colors: 3, target: 500, sky: 3, theme: 'mist', boat: [60, 680],
    courses: [[[-200, -200], [1480, 920]], [[-199.9, 0.1], [0, 0]], [[1, 2], [3, 4]]],
  }],
];

test('a river packs into a code and a file that open to the very same river', () => {
  for (const [what, d] of RIVERS) {
    assert.equal(SV.riverFault(d), null, what);
    const code = SV.riverCode(d);
    assert.match(code, /^SVR1-[A-Za-z0-9_-]+$/, what);
    assert.deepEqual(SV.riverFromCode(code), { river: d }, what);
    assert.deepEqual(SV.riverFromFile(SV.riverFile(d)), { river: d }, what);
    // Pasted with the line breaks and spaces a chat window adds.
    assert.deepEqual(SV.riverFromCode(` ${code.slice(0, 20)}\n${code.slice(20)} `), { river: d }, what);
  }
  assert.ok(SV.riverCode(SV.blankRiver()).length < 80);
});

test('a bad or foreign code or file is refused with the reason, never half read', () => {
  const code = SV.riverCode(GOOD), body = code.slice(5);
  const flip = (s, i) => s.slice(0, i) + (s[i] === 'A' ? 'B' : 'A') + s.slice(i + 1);
  const file = (o) => JSON.stringify({ format: 'solvane-river', version: 1, code, ...o });
  const CASES = [
    ['', 'foreign'], ['hello', 'foreign'], ['SVR1-', 'foreign'], ['SVR1-ab$cd', 'foreign'], [`SVR0-${body}`, 'foreign'],
    [`SVR2-${body}`, 'newer'], [`SVR1-${flip(body, 10)}`, 'damaged'], [`SVR1-${flip(body, body.length - 1)}`, 'damaged'],
    [code.slice(0, -6), 'damaged'], [`${code}AA`, 'damaged'], ['SVR1-AQ', 'damaged'],
    [SV.riverCode({ ...GOOD, colors: 9 }), 'invalid'], [SV.riverCode({ ...GOOD, boat: [640, 5] }), 'invalid'],
    [SV.riverCode({ ...GOOD, courses: [[[0, 0]]] }), 'invalid'], [SV.riverCode({ ...GOOD, courses: [] }), 'invalid'],
    [SV.riverCode({ ...GOOD, courses: [[[0, 0], [0, 0]]] }), 'invalid'],
  ];
  for (const [text, error] of CASES) assert.deepEqual(SV.riverFromCode(text), { error }, text);
  const FILES_ = [
    ['not json', 'foreign'], ['null', 'foreign'], ['{"format":"other","version":1}', 'foreign'],
    [file({ version: 2 }), 'newer'], [file({ version: '1' }), 'foreign'], [file({ code: 5 }), 'foreign'],
    [file({ code: `SVR1-${flip(body, 3)}` }), 'damaged'],
  ];
  for (const [text, error] of FILES_) assert.deepEqual(SV.riverFromFile(text), { error }, text);
  // Every one-letter change or cut of a code is refused without a throw; none opens a river.
  const rand = SV.rng(11), ABC = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  for (let k = 0; k < 400; k++) {
    const i = 5 + Math.floor(rand() * body.length), c = ABC[Math.floor(rand() * 64)];
    const text = k % 4 ? code.slice(0, i) + c + code.slice(i + 1) : code.slice(0, i);
    if (text === code) continue;
    assert.ok(SV.riverFromCode(text).error, text);
  }
});

test('a code whose name is no UTF-8 is refused as damaged, never thrown on', () => {
  const blank = SV.riverCode({ ...GOOD, name: '' });
  // The crafting itself is sound: a real name's bytes make the encoder's own code.
  assert.equal(withNameBytes(blank, [...Buffer.from('Sông 🌙')]), SV.riverCode({ ...GOOD, name: 'Sông 🌙' }));
  for (const [what, bytes] of BAD_NAMES) {
    const code = withNameBytes(blank, bytes);
    assert.deepEqual(SV.riverFromCode(code), { error: 'damaged' }, what);
    assert.deepEqual(SV.riverFromFile(JSON.stringify({ format: 'solvane-river', version: 1, code })), { error: 'damaged' }, what);
  }
  for (const v of [null, undefined, 5, {}, Symbol('x'), { toString() { throw new Error('no'); } }]) {
    assert.deepEqual(SV.riverFromCode(v), { error: 'foreign' }, String(typeof v));
  }
  // A lone surrogate has no UTF-8 form, so no river may be named with one.
  assert.equal(SV.riverFault({ ...GOOD, name: 'a\uD800' }), 'name');
  assert.equal(SV.riverFault({ ...GOOD, name: '\uDC00b' }), 'name');
  assert.equal(SV.riverFault({ ...GOOD, name: 'a\uD83C\uDF19' }), null);
});

test('the description check refuses what cannot be built or played', () => {
  const CASES = [
    [(d) => { d.name = 5; }, 'name'], [(d) => { d.name = 'y'.repeat(41); }, 'name'], [(d) => { d.night = 5; }, 'tune'],
    [(d) => { d.pace = 1.5; }, 'tune'], [(d) => { d.theme = 'snow'; }, 'tune'], [(d) => { d.sky = -1; }, 'tune'],
    [(d) => { d.boat = [640]; }, 'boat'], [(d) => { d.boat = [0, 392]; }, 'boat'], [(d) => { d.courses.push(d.courses[0], d.courses[0], d.courses[0]); }, 'courses'],
    [(d) => { d.courses[0][1] = [0.05, 3]; }, 'points'], [(d) => { d.courses[0][1] = [5000, 3]; }, 'points'],
    [(d) => { d.courses[0][1] = ['1', 3]; }, 'points'],
  ];
  for (const [change, fault] of CASES) assert.equal(SV.riverFault(bent(change)), fault, String(change));
  assert.equal(SV.riverFault(null), 'not a river');
});

// ---------------------------------------------------------------------------------------
// The level a river builds

test('a copy of a level with whole-number points plays the level\'s own game, stroke for stroke', () => {
  const river = SV.riverLevel(SV.riverOfLevel(0));
  assert.equal(river.custom, true);
  assert.ok(river.index >= SV.LEVELS);
  for (const key of ['speed', 'colors', 'target', 'start', 'run', 'glow', 'night']) assert.equal(river[key], SV.level(0)[key], key);
  const a = SV.botGame(river, 7, 1), b = SV.botGame(SV.level(0), 7, 1);
  assert.deepEqual(a, b);
  assert.equal(a.won, true);
});

test('a river\'s level index follows from its code alone and tells rivers apart', () => {
  assert.equal(SV.riverLevel(GOOD).index, SV.riverLevel(clone(GOOD)).index);
  assert.notEqual(SV.riverLevel(GOOD).index, SV.riverLevel(bent((d) => { d.courses[0][3][0] += 0.1; })).index);
});

test('a crossing river is bridged by the crossing step the catalogue uses', () => {
  const d = SV.riverOfLevel(37), paths = SV.riverPaths(d);
  assert.equal(paths.crossings, SV.mapPaths(37).crossings);
  assert.deepEqual(rulesOf(d), []);
});

// ---------------------------------------------------------------------------------------
// Three engines, and the headless balance tool

// A code made here, opened elsewhere: the river, a digest of every sample, the bridges and a
// whole bot game, printed as one line.
const opened = (code) => `
var o = SV.riverFromCode(${JSON.stringify(code)}), lv = SV.riverLevel(o.river), h = 0x811C9DC5;
lv.paths.forEach(function (p) {
  for (var i = 0; i < p.n; i++) {
    var s = p.xs[i] + ',' + p.ys[i] + ';';
    for (var k = 0; k < s.length; k++) h = Math.imul(h ^ s.charCodeAt(k), 0x01000193) >>> 0;
  }
});
print(JSON.stringify([o.river, SV.riverCode(o.river), lv.index, h, lv.paths.map(function (p) { return [p.n, p.bridges]; }),
  SV.riverRules(lv.paths, o.river.boat, o.river.night).map(function (r) { return [r.rule, r.at]; }),
  SV.botGame(lv, 3, 0.55)]));
`;

test('a river code opens the same river, bridges and bot game under node, gjs and jsc', () => {
  const d = { ...SV.riverOfLevel(37), name: 'Ngã ba 🌊', sky: SV.WIND };
  d.courses[0][3] = [412.3, 96.7];
  const code = SV.riverCode(d), outputs = ENGINES.map((e) => [e, runIn(e, opened(code), FILES).trim()]);
  const [, first] = outputs[0], parsed = JSON.parse(first);
  assert.deepEqual(parsed[0], d);
  assert.equal(parsed[1], code);
  assert.ok(parsed[4].some(([, bridges]) => bridges.length));
  for (const [engine, line] of outputs) assert.equal(line, first, engine);
});

test('tools/balance takes a river code or file and prints the games table balance.js gives', () => {
  const d = SV.riverOfLevel(5), dir = mkdtempSync(path.join(tmpdir(), 'sv-river-'));
  try {
    const file = path.join(dir, 'river.json');
    writeFileSync(file, SV.riverFile(d));
    const run = (river) => JSON.parse(execFileSync('tools/balance', ['--seeds', '2', '--skills', '1,0.2', '--river', river,
      '--jobs', '2', '--format', 'json'], { encoding: 'utf8' }));
    const level = SV.riverLevel(d), skills = [1, 0.2];
    const want = SV.balanceRows(SV.balanceGames(skills, 2).map(([seed, skill]) => SV.botGame(level, seed, skill)), skills);
    assert.deepEqual(run(SV.riverCode(d)), [want]);
    assert.deepEqual(run(file), [want]);
    // Refusals are one clear line and the usage, never a stack trace.
    const crafted = withNameBytes(SV.riverCode({ ...d, name: '' }), [0xF4, 0x90, 0x80, 0x80]);
    writeFileSync(path.join(dir, 'crafted.json'), JSON.stringify({ format: 'solvane-river', version: 1, code: crafted }));
    const refusals = [
      ['SVR9-xyz', /^balance: SVR9-xyz: .* \(newer\)$/],
      [crafted, /^balance: SVR1-.*: .* \(damaged\)$/],
      [path.join(dir, 'crafted.json'), /^balance: .*crafted\.json: .* \(damaged\)$/],
      [dir, /^balance: .*: cannot be read \(EISDIR\)$/],
    ];
    for (const [river, want] of refusals) {
      const r = spawnSync('tools/balance', ['--river', river], { encoding: 'utf8' });
      assert.equal(r.status, 2, `${river}: ${r.stderr}`);
      assert.match(r.stderr.split('\n')[0], want);
      assert.doesNotMatch(r.stderr, /\n\s+at /);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// ---------------------------------------------------------------------------------------
// The rivers store's text

test('the rivers store shows only codes this version opens, at most fifty, and keeps every other entry aside', async () => {
  await loadRules(['game/js/stores/stores.js', 'game/js/stores/keep.js']);
  const good = SV.riverCode(GOOD), other = SV.riverCode(SV.blankRiver());
  const crafted = withNameBytes(SV.riverCode({ ...GOOD, name: '' }), [0xF4, 0x90, 0x80, 0x80]);
  const text = (rivers, version = 1, more = {}) => JSON.stringify({ version, rivers, ...more });
  const none = { rivers: [], aside: [] };
  const CASES = [
    ['', none], ['not json', none], ['null', none], ['[]', none], [text([{ code: good }], 2), none],
    [text([{ code: good, at: 5 }, { code: 'SVR1-xx' }, { code: 7 }, null, 'x', { code: other, at: 'late' }]),
      { rivers: [{ code: good, at: 5 }, { code: other, at: 0 }], aside: [{ code: 'SVR1-xx' }, { code: 7 }, null, 'x'] }],
    [text([{ code: crafted, at: 1 }, { code: good, at: 2 }]), { rivers: [{ code: good, at: 2 }], aside: [{ code: crafted, at: 1 }] }],
    [text([{ code: good }], 1, { aside: ['older'] }), { rivers: [{ code: good, at: 0 }], aside: ['older'] }],
  ];
  for (const [t, want] of CASES) assert.deepEqual(SV.readKeep(t), { others: [], ...want }, t);
  assert.equal(SV.readKeep(text(Array.from({ length: 60 }, () => ({ code: good })))).rivers.length, SV.RIVER_MAX);

  // The store writes what it keeps aside back beside its rivers; when the aside would not fit
  // the launcher's limit, the oldest of it goes first, and the rivers stay.
  const win = { localStorage: { getItem: () => text([{ code: good }, { code: crafted }]), setItem: (k, t) => { win.put = t; } }, addEventListener() {} };
  const keep = new SV.Keep(win);
  keep.put(other, null);
  assert.deepEqual(JSON.parse(win.put).aside, [{ code: crafted }]);
  assert.deepEqual(JSON.parse(win.put).rivers.map((r) => r.code), [other, good]);
  keep.aside.push('x'.repeat(SV.KEEP_BUDGET / 2), 'y'.repeat(SV.KEEP_BUDGET / 2));
  keep.write();
  assert.deepEqual(JSON.parse(win.put).aside.map((a) => a.code || a[0]), ['y']);
  assert.equal(JSON.parse(win.put).rivers.length, 2);
});

test('rivers opened from others are kept in their own list with their seeds, newest first, fifty at most, the oldest dropped first', async () => {
  await loadRules(['game/js/stores/stores.js', 'game/js/stores/keep.js']);
  const codes = Array.from({ length: 52 }, (_, k) => SV.riverCode({ ...GOOD, name: `Sông ${k}` }));
  const win = { localStorage: { getItem: () => '', setItem: (k, t) => { win.put = t; } }, addEventListener() {} };
  const keep = new SV.Keep(win);
  keep.put(codes[0], null);
  keep.other(codes[0], 1);
  assert.deepEqual(keep.others, [], 'a river of the player\'s own is not another\'s');
  for (let k = 1; k < 52; k++) keep.other(codes[k], k);
  keep.other(codes[5], 99);
  const back = SV.readKeep(win.put);
  assert.equal(back.others.length, SV.KEEP_OTHERS);
  assert.deepEqual(back.others.slice(0, 3).map((r) => [r.code, r.seed]), [[codes[5], 99], [codes[51], 51], [codes[50], 50]]);
  assert.ok(!back.others.some((r) => r.code === codes[1]), 'the first opened went first');
  assert.deepEqual(back.rivers.map((r) => r.code), [codes[0]]);
  // Read back, a damaged entry or seed is kept aside.
  const text = JSON.stringify({ version: 1, rivers: [], others: [{ code: codes[2], seed: -1 }, { code: 'SVR1-xx', seed: 1 }, { code: codes[3], seed: 3, at: 9 }] });
  assert.deepEqual(SV.readKeep(text), { rivers: [], others: [{ code: codes[3], seed: 3, at: 9 }], aside: [{ code: codes[2], seed: -1 }, { code: 'SVR1-xx', seed: 1 }] });
});

test('a river code is found inside any text, joined when broken over lines, with the seed it names or else its own', () => {
  const code = SV.riverCode({ ...GOOD, name: 'Sông thử' }), own = SV.riverSeed(code);
  const cases = [
    [code, own],
    [`play this one: ${code} (so hard!)`, own],
    [`${code}.42`, 42],
    [`<https://example.com/?r=${code}.4294967295>`, 4294967295],
    [`${code}.4294967296`, own],
    [`${code.slice(0, 30)}\n  ${code.slice(30)}.7 thanks`, 7],
    [`${code}\nand the next line`, own],
    [`SVR1-AAAAAAAAAAAA then ${code}`, own],
  ];
  for (const [text, seed] of cases) {
    const got = SV.riverFromText(text);
    assert.deepEqual([got.code, got.seed, got.river && got.river.name], [code, seed, 'Sông thử'], text);
  }
  assert.equal(SV.riverFromText('no code at all').error, 'foreign');
  assert.equal(SV.riverFromText(`see ${code.slice(0, -3)}AAA`).error, 'damaged');
  assert.notEqual(SV.riverSeed(code), SV.riverSeed(SV.riverCode({ ...GOOD, name: 'Sông khác' })));
});
