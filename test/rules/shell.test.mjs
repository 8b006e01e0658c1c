// The shell's pure rules, loaded from main.js without a page: the progress record's load and
// migration, which levels are open, the level to play next, the unlock rule after a win, the
// time bonus, the reminder schedule and the endless level range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';

const sandbox = vm.createContext({});
vm.runInContext(readFileSync(path.join(ROOT, 'game/js/main.js'), 'utf8'), sandbox, { filename: 'main.js' });
const S = sandbox.SV.shell;
const plain = (v) => JSON.parse(JSON.stringify(v));

// Placeholders filled like the page's translation in Vietnamese.
const t = (text, ...v) => text.replace(/\{(\d)\}/g, (m, d) => String(v[d]));

const allCleared = () => {
  const best = {};
  for (let i = 0; i < 40; i++) best[i] = 1000 + i;
  return S.readRecord(JSON.stringify({ unlocked: 40, best, nights: 4 }));
};

test('a brand-new player gets the documented default record', () => {
  assert.equal(JSON.stringify(S.readRecord('{}')),
    '{"unlocked":1,"best":{},"high":0,"endless":0,"music":0.6,"sfx":0.8,'
    + '"palette":"classic","aim":"short","motion":"system","text":"normal","nights":4}');
});

test('presentation choices: an older record without them gets the defaults, a damaged one heals, a valid one stays', () => {
  const cases = [
    // [stored fields, palette, aim, motion, text]
    [{}, 'classic', 'short', 'system', 'normal'],
    [{ palette: 'clear', aim: 'long', motion: 'reduced', text: 'large' }, 'clear', 'long', 'reduced', 'large'],
    [{ motion: 'full' }, 'classic', 'short', 'full', 'normal'],
    [{ palette: 'CLEAR', aim: 1, motion: null, text: ['large'] }, 'classic', 'short', 'system', 'normal'],
    [{ palette: '__proto__', aim: 'toString', motion: '', text: {} }, 'classic', 'short', 'system', 'normal'],
  ];
  for (const [stored, ...want] of cases) {
    const rec = S.readRecord(JSON.stringify({ nights: 4, ...stored }));
    assert.deepEqual([rec.palette, rec.aim, rec.motion, rec.text], want, JSON.stringify(stored));
  }
});

test('the stored text comes from the shell global first, then local storage, then "{}"', () => {
  const storage = (item) => ({ getItem: (k) => (k === 'solvane' ? item : null) });
  const cases = [
    [{ SOLVANE_SAVE: '{}', localStorage: storage('{"unlocked":9}') }, '{}'],
    [{ SOLVANE_SAVE: '', localStorage: storage('{"unlocked":9}') }, '{"unlocked":9}'],
    [{ localStorage: storage('{"unlocked":9}') }, '{"unlocked":9}'],
    [{ localStorage: storage(null) }, '{}'],
    [{ get localStorage() { throw new Error('denied'); } }, null],
  ];
  for (const [win, want] of cases) assert.equal(S.storedText(win), want);
});

test('text that is not a record object loads the defaults', () => {
  for (const text of ['{"unlocked":', 'null', '42', '"text"', '[1,2,3]']) {
    assert.deepEqual(plain(S.readRecord(text)), { ...plain(S.fresh()), nights: 4 }, text);
  }
});

test('stored fields overlay the defaults and unknown fields are kept', () => {
  const rec = S.readRecord('{"nights":4,"unlocked":7,"music":0.25,"theirs":{"a":1}}');
  assert.equal(rec.unlocked, 7);
  assert.equal(rec.music, 0.25);
  assert.equal(rec.sfx, 0.8);
  assert.deepEqual(plain(rec.theirs), { a: 1 });
});

test('records of the two-night layout migrate to four nights', () => {
  const cases = [
    // stored record, expected unlocked, expected best
    [{ unlocked: 14, best: { 0: 900, 12: 3000 } }, 24, { 0: 900, 22: 3000 }],
    [{ unlocked: 11, best: { 3: 5 } }, 11, { 3: 5 }],
    [{ unlocked: 11, best: { 10: 7 } }, 21, { 20: 7 }],
    [{ unlocked: 20, best: { 19: 8, 18: 2 } }, 31, { 29: 8, 28: 2 }],
    [{ unlocked: 10, best: { 9: 4, 2: 1 } }, 10, { 9: 4, 2: 1 }],
    [{ unlocked: 3, best: {} }, 3, {}],
    [{ unlocked: 14, best: { 12: 1 }, nights: 0 }, 24, { 22: 1 }],
  ];
  for (const [stored, unlocked, best] of cases) {
    const rec = S.readRecord(JSON.stringify(stored));
    assert.equal(rec.unlocked, unlocked, JSON.stringify(stored));
    assert.deepEqual(plain(rec.best), best, JSON.stringify(stored));
    assert.equal(rec.nights, 4);
  }
});

test('a record that has nights is never migrated', () => {
  const rec = S.readRecord('{"unlocked":14,"best":{"12":3},"nights":4}');
  assert.equal(rec.unlocked, 14);
  assert.deepEqual(plain(rec.best), { 12: 3 });
});

test('a level opens below unlocked or through its predecessor\'s score', () => {
  const rec = S.readRecord('{"unlocked":3,"best":{"6":100,"7":0},"nights":4}');
  const open = [];
  for (let i = 0; i < 40; i++) if (S.isOpen(rec, i)) open.push(i);
  assert.deepEqual(open, [0, 1, 2, 7]);
});

test('the level to play next is the first open one not cleared, else the highest open', () => {
  const rec = (o) => S.readRecord(JSON.stringify({ nights: 4, ...o }));
  assert.equal(S.nextLevel(rec({})), 0);
  assert.equal(S.nextLevel(rec({ unlocked: 5, best: { 0: 10, 1: 10 } })), 2);
  assert.equal(S.nextLevel(rec({ unlocked: 2, best: { 0: 10, 1: 10 } })), 2);
  assert.equal(S.nextLevel(rec({ unlocked: 0 })), 0);
  assert.equal(S.nextLevel(allCleared()), 39);
});

test('winning raises unlocked, keeps the best result and reports the first win', () => {
  const rec = S.readRecord('{}');
  assert.equal(S.recordWin(rec, 0, 1800), true);
  assert.equal(rec.unlocked, 2);
  assert.equal(rec.best[0], 1800);
  assert.equal(S.recordWin(rec, 0, 1200), false);
  assert.equal(rec.best[0], 1800);
  assert.equal(rec.unlocked, 2);

  const end = allCleared();
  S.recordWin(end, 39, 5);
  assert.equal(end.unlocked, 40);

  // A first win is one with no entry before it; a zero entry is an entry, as the grid shows it.
  const zero = S.readRecord('{"unlocked":12,"best":{"9":0},"nights":4}');
  assert.equal(S.recordWin(zero, 9, 700), false);
  assert.equal(zero.best[9], 700);

  // Open only through its predecessor: unlocked stays, the successor opens by the score.
  const side = S.readRecord('{"unlocked":3,"best":{"6":100},"nights":4}');
  S.recordWin(side, 7, 500);
  assert.equal(side.unlocked, 3);
  assert.ok(S.isOpen(side, 8));
});

test('the time bonus pays 12 points a second under par, to the nearest 10', () => {
  const cases = [[1600, 90, 330], [1600, 117.32, 0], [1600, 117.3, 10], [1600, 300, 0], [1600, 0, 1410], [7500, 400, 0], [7500, 100, 3430]];
  for (const [target, time, bonus] of cases) assert.equal(S.timeBonus(target, time), bonus, `${target} at ${time}`);
});

test('the reminder schedule is empty until reminders are on, then three entries', () => {
  const name = (i) => `Sông ${i}`;
  assert.deepEqual(plain(S.schedule(S.readRecord('{}'), t, name)), []);
  assert.deepEqual(plain(S.schedule(S.readRecord('{"remind":false}'), t, name)), []);
  const on = S.schedule(S.readRecord('{"remind":true,"unlocked":5,"best":{"0":1,"1":1},"nights":4}'), t, name);
  assert.deepEqual(plain(on), [
    { days: 1, text: 'Đèn lồng lại đang trôi về xoáy nước. Hãy cứu dòng sông!' },
    { days: 3, text: 'Màn 3, Sông 2, vẫn đang chờ bạn.' },
    { days: 7, text: 'Chú rái cá vẫn giữ thuyền cho bạn. Ghé bến sông một lát nhé?' },
  ]);
  const done = allCleared();
  done.remind = true;
  assert.equal(S.schedule(done, t, name)[1].text, 'Chế độ Vô tận đang chờ kỷ lục mới của bạn.');
});

test('endless mode draws from the levels of the nights already reached', () => {
  const rec = (o) => S.readRecord(JSON.stringify({ nights: 4, ...o }));
  assert.equal(S.endlessSpan(rec({})), 10);
  assert.equal(S.endlessSpan(rec({ unlocked: 11 })), 20);
  assert.equal(S.endlessSpan(rec({ unlocked: 25 })), 30);
  assert.equal(S.endlessSpan(rec({ unlocked: 3, best: { 29: 1 } })), 40);
});
