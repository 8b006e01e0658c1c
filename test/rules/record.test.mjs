// The progress record without a page (record.js after the level catalogue): its load, healing
// and migration, where it is stored, which levels are open, the level to play next, the unlock
// rule after a win, the reminder schedule and the endless level range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRules } from '../lib/engines.mjs';

const S = (await loadRules(['game/js/rules/path.js', 'game/js/rules/levels.js', 'game/js/stores/stores.js', 'game/js/stores/record.js'])).record;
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

// ---------------------------------------------------------------------------------------
// Damaged records

// A damaged stored text, and the fields it must come back with (others at their defaults).
const DAMAGED = [
  // the faults seen: a black window, a dead menu, "High score NaN"
  ['{"best":null}', { best: {} }],
  ['{"music":"loud"}', { music: 0.6 }],
  ['{"high":"abc"}', { high: 0 }],
  // not a record at all, or cut short
  ['null', {}], ['"text"', {}], ['[1,2,3]', {}], ['42', {}], ['', {}],
  ['{"unlocked": 7, "best": {', {}], ['{"unlocked":', {}], ['{"unlocked":14,"nights":4,"be', {}],
  // wrong types and values that would turn into NaN
  ['{"unlocked":"7","high":{"a":1},"endless":[5],"music":null,"sfx":true}', {}],
  ['{"best":[100,200],"unlocked":null}', { best: {} }],
  ['{"best":"0:100"}', { best: {} }],
  // negative and huge
  ['{"unlocked":-3,"high":-5,"endless":-0.5,"sfx":-0.1}', {}],
  ['{"unlocked":1e9,"high":1e400,"endless":9007199254740993,"music":2,"sfx":1e-400}', { sfx: 0 }],
  ['{"unlocked":40.5,"high":12.5}', {}],
  // best: only whole level indexes 0..39 with finite scores of zero or more stay
  ['{"nights":4,"unlocked":5,"best":{"0":100,"1":-5,"2":"300","40":9,"-1":3,"1.5":4,"x":2,"3":1e400,"4":0,"07":5,"5":null,"39":7.5}}',
    { unlocked: 5, best: { 0: 100, 4: 0, 39: 7.5 } }],
  // the optional fields: a bad one is left out, a good one kept
  ['{"lang":"fr","remind":"yes","asked":-1}', {}],
  ['{"lang":"en","remind":false,"asked":2}', { lang: 'en', remind: false, asked: 2 }],
  ['{"lang":["en"],"remind":1,"asked":"3"}', {}],
  // a damaged layout marker belongs to a four-night record: no migration
  ['{"nights":"abc","unlocked":14,"best":{"12":3}}', { unlocked: 14, best: { 12: 3 } }],
  ['{"nights":-1,"unlocked":14,"best":{"12":3}}', { unlocked: 14, best: { 12: 3 } }],
  // the presentation choices: one a list does not hold takes its default, a good one stays
  ['{"palette":"CLEAR","aim":1,"motion":null,"text":["large"]}', {}],
  ['{"palette":"__proto__","aim":"toString","motion":"","text":{}}', {}],
  ['{"palette":"clear","aim":"long","motion":"reduced","text":"large"}', { palette: 'clear', aim: 'long', motion: 'reduced', text: 'large' }],
  ['{"motion":"full"}', { motion: 'full' }],
  // missing fields take their defaults; good ones are kept
  ['{"unlocked":3}', { unlocked: 3 }],
  ['{"nights":4,"unlocked":40,"high":5,"endless":6,"music":0,"sfx":1}', { unlocked: 40, high: 5, endless: 6, music: 0, sfx: 1 }],
];

test('a damaged record keeps its good fields and takes the default for each bad one', () => {
  for (const [text, fields] of DAMAGED) {
    const want = { ...S.fresh(), nights: 4, ...fields };
    assert.deepEqual(S.readRecord(text), want, text);
  }
});

test('no damaged record gives a rule an exception or a number that is not finite', () => {
  const t = (text, ...v) => text.replace(/\{(\d)\}/g, (m, d) => String(v[d]));
  for (const [text] of DAMAGED) {
    const rec = S.readRecord(text);
    rec.remind = true;
    const numbers = [rec.unlocked, rec.high, rec.endless, rec.music, rec.sfx, ...Object.values(rec.best),
      S.nextLevel(rec), S.endlessSpan(rec)];
    assert.ok(numbers.every(Number.isFinite), `${text}: ${numbers}`);
    assert.equal(S.schedule(rec, t, (i) => `Sông ${i}`).length, 3);
    S.recordWin(rec, S.nextLevel(rec), 100);
    assert.ok(Number.isFinite(rec.unlocked) && rec.unlocked <= 40, text);
  }
});

test('fields the record does not know are kept as stored, a "__proto__" field as a plain field', () => {
  const rec = S.readRecord('{"nights":4,"theirs":{"a":[1,null]},"settings":{"x":"y"},"__proto__":{"remind":true,"unlocked":40}}');
  assert.deepEqual(rec.theirs, { a: [1, null] });
  assert.deepEqual(rec.settings, { x: 'y' });
  assert.equal(Object.getPrototypeOf(rec), Object.prototype);
  assert.equal(rec.remind, undefined);
  assert.ok(Object.hasOwn(rec, '__proto__'));
  assert.match(JSON.stringify(rec), /"__proto__":\{"remind":true,"unlocked":40\}/);
});

test('every field of the table with a default is in a new record, and only those', () => {
  const withDefault = Object.keys(S.FIELDS).filter((k) => S.FIELDS[k].fresh !== undefined);
  assert.deepEqual(Object.keys(S.fresh()), withDefault);
});

// ---------------------------------------------------------------------------------------
// Where the record is kept

// A window of plain hosting with local storage in a Map; `fail` makes setItem throw.
function hosting(items = {}, fail = null) {
  const map = new Map(Object.entries(items));
  return {
    map,
    localStorage: {
      getItem: (k) => (map.has(k) ? map.get(k) : null),
      setItem: (k, v) => {
        if (fail) { const e = new Error('refused'); e.name = fail; throw e; }
        map.set(k, String(v));
      },
    },
  };
}

test('a local-storage text that is no record is kept under its own key, never over an earlier one', () => {
  const win = hosting({ solvane: '{"unlocked":7,"be' });
  assert.equal(S.load(win).unlocked, 1);
  assert.equal(win.map.get('solvane-damaged'), '{"unlocked":7,"be');
  S.load(win);
  assert.equal(win.map.size, 2, 'the same damaged text is kept once');
  win.map.set('solvane', 'null');
  S.load(win);
  const second = [...win.map.keys()].filter((k) => /^solvane-damaged-\d+$/.test(k));
  assert.equal(second.length, 1);
  assert.equal(win.map.get(second[0]), 'null');
  assert.equal(win.map.get('solvane-damaged'), '{"unlocked":7,"be');

  // A good record, a missing one and one from a shell leave local storage alone.
  for (const w of [hosting({ solvane: '{"unlocked":3}' }), hosting(), { ...hosting(), SOLVANE_SAVE: '{"be' }]) {
    S.load(w);
    assert.deepEqual([...w.map.keys()].filter((k) => k !== 'solvane'), []);
  }
  // Storage that refuses to keep it does not stop the load.
  assert.equal(S.load(hosting({ solvane: '{' }, 'QuotaExceededError')).unlocked, 1);
});

test('the record is stored as its JSON: the shell\'s `save`, else local storage\'s `solvane`', () => {
  const rec = S.readRecord('{"unlocked":3}');
  const sent = [];
  const shell = { ...hosting(), webkit: { messageHandlers: { solvane: { postMessage: (m) => sent.push(m) } } } };
  assert.equal(S.store(shell, rec), null);
  assert.deepEqual(sent, [{ save: JSON.stringify(rec) }]);
  const win = hosting();
  assert.deepEqual(S.store(win, rec), { ok: true });
  assert.equal(win.map.get('solvane'), JSON.stringify(rec));
});
