// The end of a game without a page (ending.js over the record and the run store): what each
// kind of finished game changes, what its result screen says, and the medals of a level by
// its target and the time bonus, kept through the record's healing and migration.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRules, RULES } from '../lib/engines.mjs';

const SV = await loadRules([...RULES, 'game/js/stores/stores.js', 'game/js/stores/record.js', 'game/js/stores/runs.js', 'game/js/stores/ending.js']);
const { Runs, record } = SV;
const plain = (v) => JSON.parse(JSON.stringify(v));
const target = (i) => SV.level(i).target;

const DAY = '2027-01-02';
const DAILY = SV.daily(DAY);
const RIVER = SV.riverCode({ ...SV.blankRiver(), name: 'Sông thử', sky: 1 });

// A finished game of `mode`: won or lost with `diem` points after `giay` seconds.
function finished(mode, won, diem, giay, o = {}) {
  const { level = 0, gentle = false, ...rest } = o;
  const claim = mode === 'river' ? { river: RIVER } : mode === 'daily' ? { river: DAILY.river }
    : mode === 'endless' ? { mode: 'endless', level } : { level };
  if (gentle) Object.assign(claim, { mode: 'gentle' });
  Object.assign(claim, { seed: mode === 'daily' ? DAILY.seed : 7, log: [[120, 5000]], last: Math.round(giay * 120), sky: mode === 'daily' ? DAILY.sky : 0 });
  return {
    mode, claim: SV.claimForm(claim), result: { thang: won, diem, nhip: Math.round(giay * 120), giay },
    stats: { popped: 40, bestCombo: 5 }, wave: 3, date: DAY, day: DAY, night: true,
    lives: 3, banked: 0, market: false, remind: false, ...rest,
  };
}

const rec = (o = {}) => record.readRecord(JSON.stringify({ nights: 4, ...o }));

// Each row: what it is, the record, the run store, the finished game, and what must follow.
const CASES = [
  ['a first win opens the next level and earns its medal', rec(), Runs.fresh(), finished('level', true, 1600, 200), (o) => {
    assert.equal(o.record.best[0], 1600);
    assert.equal(o.record.unlocked, 2);
    assert.equal(o.opened, 1);
    assert.equal(o.best, true);
    assert.deepEqual([o.medal, o.newMedal], ['bronze', true]);
    assert.deepEqual([o.banked, o.bonus, o.record.high], [1600, 0, 1600]);
    assert.equal(o.runs.best[0].score, 1600);
    assert.deepEqual([o.title, o.main, o.save, o.keep, o.send, o.again], ['Qua màn', ['Màn tiếp theo', 'next'], true, true, true, true]);
    assert.deepEqual(o.rows, [['Điểm màn', 1600], ['Thưởng nhanh tay', 0], ['Tổng điểm', 1600], ['Đèn đã nổ', 40], ['Dây chuyền dài nhất', 5]]);
  }],
  ['a new best with the time bonus raises the medal and adds to the run\'s total', rec({ unlocked: 3, best: { 0: 1700 } }), Runs.fresh(),
    finished('level', true, 2700, 100, { banked: 900 }), (o) => {
      assert.equal(o.bonus, 210);
      assert.equal(o.record.best[0], 2910);
      assert.deepEqual([o.best, o.opened, o.medal, o.newMedal], [true, -1, 'gold', true]);
      assert.equal(o.banked, 900 + 2910);
      assert.equal(o.rows[2][1], 3810);
    }],
  ['a win below the best keeps the best and its medal, and says no new medal', rec({ unlocked: 2, best: { 0: 2800 } }), Runs.fresh(),
    finished('level', true, 2500, 200), (o) => {
      assert.equal(o.record.best[0], 2800);
      assert.deepEqual([o.best, o.medal, o.newMedal], [false, 'silver', false]);
      assert.equal(o.runs.best[0], undefined);
      assert.equal(o.runs.wins[0].length, 1);
    }],
  ['the first win of a night\'s last level opens the next night and says so', rec({ unlocked: 10 }), Runs.fresh(),
    finished('level', true, 5000, 400, { level: 9 }), (o) => {
      assert.equal(o.opened, 10);
      assert.equal(o.record.unlocked, 11);
      assert.deepEqual(o.text, ['Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.']);
    }],
  ['the last level won ends the levels', rec({ unlocked: 40 }), Runs.fresh(), finished('level', true, 7500, 900, { level: 39 }), (o) => {
    assert.deepEqual([o.title, o.main, o.opened], ['Sông đã yên', ['Chọn màn khác', 'levels'], -1]);
    assert.match(o.text[0], /bốn mươi/);
  }],
  ['a lost level costs a life and keeps nothing', rec({ high: 5000 }), Runs.fresh(), finished('level', false, 800, 60, { banked: 1200 }), (o) => {
    assert.deepEqual([o.lives, o.banked, o.medal, o.best], [2, 1200, null, false]);
    assert.deepEqual(o.text, ['Còn {0} lượt. Màn này bắt đầu lại từ đầu.', 2]);
    assert.deepEqual([o.main, o.keep, o.send, o.again], [['Thử lại', 'retry'], false, true, false]);
    assert.equal(o.record.high, 5000);
    assert.deepEqual(plain(o.runs), plain(Runs.fresh()));
  }],
  ['the last life lost ends the run', rec(), Runs.fresh(), finished('level', false, 800, 60, { lives: 1, banked: 3000 }), (o) => {
    assert.deepEqual([o.lives, o.title, o.main], [0, 'Hết lượt', ['Chơi lại màn này', 'again']]);
    assert.equal(o.record.high, 3000);
  }],
  ['an endless game sets the record when it beats it, and goes to no board', rec({ endless: 4000, high: 100 }), Runs.fresh(),
    finished('endless', false, 6000, 300, { level: 12 }), (o) => {
      assert.deepEqual([o.record.endless, o.best, o.title, o.banked], [6000, true, 'Kỷ lục mới', 6000]);
      assert.deepEqual(o.text, ['Bạn trụ được tới con nước thứ {0}.', 3]);
      assert.deepEqual([o.send, o.keep, o.save, o.record.high], [false, false, true, 100]);
    }],
  ['an endless game under the record leaves it', rec({ endless: 9000 }), Runs.fresh(), finished('endless', false, 6000, 300), (o) => {
    assert.deepEqual([o.record.endless, o.best, o.title], [9000, false, 'Đèn đã trôi hết']);
  }],
  ['the day\'s first daily game counts, keeps its run and starts a streak', rec(), Runs.fresh(), finished('daily', true, 3000, 200), (o) => {
    assert.deepEqual([o.share, o.streak, o.keep, o.send, o.save, o.again], [true, 1, true, true, false, false]);
    assert.deepEqual(o.text, ['Ván này được tính cho hôm nay.']);
    assert.equal(o.run.claim.daily, DAY);
    assert.equal(o.runs.days[DAY].run, o.run);
    assert.deepEqual(o.rows.slice(0, 2), [['Điểm', o.run.score], ['Chơi liền', 1]]);
  }],
  ['a later daily game is practice and its claim says so', rec(), (() => {
    const s = Runs.fresh();
    Runs.daily(s, { claim: SV.claimForm({ ...DAILY, daily: DAY, log: [], last: 1 }), score: 10, points: 10, time: 1, date: DAY, won: false, night: false });
    return s;
  })(), finished('daily', false, 900, 100), (o) => {
    assert.deepEqual([o.share, o.keep], [false, true]);
    assert.deepEqual(o.text, ['Ván luyện tập: mỗi ngày chỉ ván đầu tiên được tính.']);
    assert.equal(o.run.claim.practice, true);
    assert.equal(o.runs.days[DAY].top.length, 2);
  }],
  ['a drawn river won keeps its best run and leads back to the workshop', rec(), Runs.fresh(), finished('river', true, 1500, 400), (o) => {
    assert.deepEqual([o.keep, o.send, o.save, o.again, o.main], [true, true, false, true, ['Xưởng sông', 'workshop']]);
    assert.equal(o.runs.rivers[RIVER], o.run);
    assert.equal(o.medal, null);
    assert.deepEqual(plain(o.record), plain(rec()));
  }],
  ['a river of others lost leads back to the market', rec(), Runs.fresh(), finished('river', false, 300, 40, { market: true }), (o) => {
    assert.deepEqual([o.title, o.main, o.rows[0]], ['Đèn trôi mất rồi', ['Sông của mọi người', 'market'], ['Điểm', 300]]);
  }],
  ['a gentle level win counts for the player\'s own record and is marked in the kept runs', rec(), Runs.fresh(),
    finished('level', true, 1600, 200, { gentle: true }), (o) => {
      assert.equal(o.gentle, true);
      assert.deepEqual([o.record.best[0], o.medal], [1600, 'bronze']);
      assert.equal(o.runs.best[0].claim.mode, 'gentle');
      assert.equal(o.runs.wins[0][0].gentle, true);
    }],
  ['a gentle daily game never counts nor enters the day\'s table', rec(), Runs.fresh(), finished('daily', true, 3000, 200, { gentle: true }), (o) => {
    assert.deepEqual([o.gentle, o.share, o.keep, o.streak], [true, false, false, 0]);
    assert.deepEqual(o.text, ['Ván sông hiền không được tính cho hôm nay.']);
    assert.deepEqual(o.runs.days, {});
  }],
  ['a win asks for reminders while the player has not answered, three times at most', rec({ asked: 2 }), Runs.fresh(),
    finished('river', true, 1500, 400, { remind: true }), (o) => {
      assert.deepEqual([o.ask, o.record.asked, o.save], [true, 3, true]);
    }],
  ['no fourth question, and none after a daily game', rec({ asked: 3 }), Runs.fresh(), finished('level', true, 1600, 200, { remind: true }), (o) => {
    assert.deepEqual([o.ask, o.record.asked], [false, 3]);
  }],
];

test('each kind of finished game changes the record and the kept runs as its result screen says', () => {
  for (const [name, before, runs, f, check] of CASES) {
    const recText = JSON.stringify(before), runsText = JSON.stringify(runs);
    const out = SV.ending(before, runs, f);
    // What it was handed is never changed: the shell applies what it returns.
    assert.equal(JSON.stringify(before), recText, `${name}: the record it was handed`);
    assert.equal(JSON.stringify(runs), runsText, `${name}: the run store it was handed`);
    try { check(out); } catch (e) { e.message = `${name}: ${e.message}`; throw e; }
  }
});

test('a daily game asks nothing, and a kept "__proto__" field stays a plain field of the record', () => {
  const before = record.readRecord('{"nights":4,"__proto__":{"x":1}}');
  const out = SV.ending(before, Runs.fresh(), finished('daily', true, 3000, 200, { remind: true }));
  assert.equal(out.ask, false);
  assert.equal(Object.getPrototypeOf(out.record), Object.prototype);
  assert.deepEqual(plain(Object.getOwnPropertyDescriptor(out.record, '__proto__').value), { x: 1 });
});

// ---------------------------------------------------------------------------------------
// Medals

test('a won level\'s medal follows its total with the time bonus against the level\'s target', () => {
  const cases = [
    // [level, points, seconds, medal]
    [0, 1600, 500, 'bronze'],
    [0, 2390, 500, 'bronze'],       // 1.49 of the target
    [0, 2400, 500, 'silver'],       // 1.5
    [0, 2200, 100, 'silver'],       // 2,200 + 210 of bonus
    [0, 2870, 500, 'silver'],
    [0, 2880, 500, 'gold'],         // 1.8
    [0, 2670, 100, 'gold'],         // 2,670 + 210
    [9, 7490, 1000, 'bronze'],
    [9, 9000, 1000, 'gold'],
    [39, 11250, 5000, 'silver'],
  ];
  for (const [i, diem, giay, medal] of cases) {
    const claim = { level: i, seed: 1, log: [], last: 1 };
    const total = SV.claimTotal(claim, { thang: true, diem, giay });
    assert.equal(SV.medalOf(target(i), total), medal, `level ${i}: ${diem} in ${giay} s (total ${total})`);
  }
  assert.equal(SV.medalOf(1600, undefined), null);
});

test('the grid\'s medal comes from the kept best, survives healing and the older layout, and is none before a win', () => {
  const cases = [
    // [stored record, level, medal]
    ['{}', 0, null],
    ['{"nights":4,"best":{"0":0}}', 0, 'bronze'],
    ['{"nights":4,"best":{"3":5000,"x":1,"4":-3}}', 3, 'silver'],
    ['{"nights":4,"best":{"3":5000,"x":1,"4":-3}}', 4, null],
    ['{"nights":4,"best":{"0":2880},"unlocked":"many"}', 0, 'gold'],
    // Of the two-night layout: its second night is now the third, and its medals move with it.
    [`{"unlocked":14,"best":{"12":${target(22) * 2}}}`, 22, 'gold'],
  ];
  for (const [text, i, medal] of cases) assert.equal(SV.levelMedal(record.readRecord(text), i), medal, `${text} level ${i}`);
});
