// The words a player reads when something is refused, without a page: a game file that is no
// game, a river code that does not open, the world board's refusals and the river store's
// faults, each in both languages and none naming a field, a key or a code of the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ROOT } from '../lib/browser.mjs';
import * as rules from '../../game/js/rules/index.js';
import * as texts from '../../game/js/texts/i18n.js';
import { World } from '../../game/js/stores/world.js';
import { KEEP_CAUSES } from '../../game/js/stores/keep.js';

const SV = { ...rules, World, KEEP_CAUSES, t: texts.t, setLang: texts.setLang, EN: texts.EN };
const good = JSON.parse(readFileSync(path.join(ROOT, 'test/rules/fixtures/sim-claim-level0.json'), 'utf8'));
const file = (change) => JSON.stringify({ ...good, ...change });
const code = SV.riverCode(SV.riverOfLevel(3));
const day = SV.daily('2026-12-30');

// [what, the key the program reaches, Vietnamese, English]
const CASES = [
  ['a file that is not JSON', () => SV.claimWords(SV.openClaim('\u0089PNG not json')),
    'Tệp này không phải một ván Solvane.', 'This file is not a Velmora game.'],
  ['a JSON list', () => SV.claimWords(SV.openClaim('[1, 2]')),
    'Tệp này không phải một ván Solvane.', 'This file is not a Velmora game.'],
  ['a level past the forty', () => SV.claimWords(SV.openClaim(file({ level: 40 }))),
    'Tệp này ghi một màn chơi mà Solvane không có.', 'This file names a level that Velmora does not have.'],
  ['an unknown mode', () => SV.claimWords(SV.openClaim(file({ mode: 'sprint' }))),
    'Tệp này ghi một kiểu chơi mà Solvane không có.', 'This file names a way of playing that Velmora does not have.'],
  ['a broken log entry', () => SV.claimWords(SV.openClaim(file({ log: [[1, 2, 3]] }))),
    'Tệp ván chơi này bị hỏng hoặc thiếu một phần.', 'This game file is damaged or incomplete.'],
  ['no seed', () => SV.claimWords(SV.openClaim(file({ seed: undefined }))),
    'Tệp ván chơi này bị hỏng hoặc thiếu một phần.', 'This game file is damaged or incomplete.'],
  ['a sky the game has not', () => SV.claimWords(SV.openClaim(file({ sky: 9 }))),
    'Tệp ván chơi này bị hỏng hoặc thiếu một phần.', 'This game file is damaged or incomplete.'],
  ['a damaged river code', () => SV.claimWords(SV.openClaim(file({ level: undefined, river: 'SVR1-AAAAAAAAAAAAAAAAAAAA' }))),
    'Mã sông trong tệp này bị hỏng hoặc của một bản Solvane khác.', 'The river code in this file is damaged or comes from another version of Velmora.'],
  ['a daily river of another date', () => SV.claimWords(SV.openClaim(file({ level: undefined, river: day.river, seed: day.seed + 1, daily: '2026-12-30' }))),
    'Sông hôm nay trong tệp này không khớp với ngày của nó.', 'The daily river in this file does not match its date.'],
  ['a shot during the intro', () => SV.claimWords(SV.openClaim(file({ log: [[3, 0], ...good.log] }))),
    'Ván trong tệp này không thể là một ván thật.', 'The game in this file could not have been played.'],
  ['a replay that fails', () => SV.claimWords({ fault: 4, field: 'replay' }),
    'Không xem lại được ván trong tệp này.', 'The game in this file could not be replayed.'],
  ['a file too large to be a game', () => SV.claimWords({ fault: 3, field: 'input' }),
    'Tệp này không phải một ván Solvane.', 'This file is not a Velmora game.'],
  ['a text with no river code', () => SV.RIVER_ERRORS[SV.riverFromText('hello there').error],
    'Đây không phải mã sông Solvane', 'This is not a Velmora river code'],
  ['a code of a later format', () => SV.RIVER_ERRORS[SV.riverFromText('SVR9-AAAAAAAA').error],
    'Mã này của một bản Solvane mới hơn', 'This code comes from a newer Velmora'],
  ['a code cut short', () => SV.RIVER_ERRORS[SV.riverFromText(code.slice(0, -3)).error],
    'Mã sông bị hỏng hoặc thiếu', 'The river code is damaged or incomplete'],
  ['a river file of a later version', () => SV.RIVER_ERRORS[SV.riverFromFile('{"format":"solvane-river","version":7,"code":"x"}').error],
    'Mã này của một bản Solvane mới hơn', 'This code comes from a newer Velmora'],
  ['a board that finds the name taken', () => SV.World.said('name: already taken')[0],
    'Tên này đã có người dùng.', 'That name is already taken.'],
  ['a board that gets no name', () => SV.World.said('name: missing')[0], 'Hãy nhập một tên.', 'Type a name.'],
  ['a board refusing a long river name', () => SV.World.said('name: longer than 40 characters')[0],
    'Tên sông dài quá 40 ký tự.', 'That river name is longer than 40 characters.'],
  ['a board refusing a game over its limit', () => SV.World.said('input: longer than 1 MiB')[0],
    'Ván này quá lớn để gửi lên bảng.', 'This game is too large to send to the board.'],
  ['a board answer in its own fields', () => SV.World.said('limit: not a whole number 1..100')[0],
    'Bảng không nhận yêu cầu này.', 'The board turned this request down.'],
  ['a board answer with no words', () => SV.World.said(undefined)[0], 'Bảng không nhận yêu cầu này.', 'The board turned this request down.'],
  ['a full disk under the river store', () => SV.KEEP_CAUSES.full, 'Ổ đĩa đã đầy', 'The disk is full'],
  ['a read-only data folder', () => SV.KEEP_CAUSES.readonly, 'Thư mục dữ liệu chỉ cho đọc', 'The data folder is read-only'],
];

// What must never reach a player: a field in brackets ("(log[0])"), a "field: what" line, a
// placeholder left open, or a value the program failed to find.
const INTERNAL = /\(\w+(\[\d+\])?\)|^\w+(\[\d+\])?: |\{\d\}|undefined|NaN/;

function inLang(lang, fn) {
  SV.setLang(lang);
  try { return fn(); } finally { SV.setLang('vi'); }
}

test('each refusal a player can meet is said in words, in both languages', () => {
  for (const [what, key, vi, en] of CASES) {
    const k = key();
    assert.equal(typeof k, 'string', what);
    assert.equal(SV.t(k), vi, what);
    assert.equal(inLang('en', () => SV.t(k)), en, what);
    for (const text of [vi, en]) assert.ok(!INTERNAL.test(text), `${what}: ${text}`);
  }
});

test('every field a claim is checked by gives a sentence of the English table, never the field itself', () => {
  for (const field of [...SV.CLAIM_FIELDS, 'input', 'replay', 'log[12]', 'something else', 'constructor']) {
    const k = SV.claimWords({ fault: 3, field });
    assert.ok(Object.hasOwn(SV.EN, k), `${field}: ${k}`);
    for (const text of [SV.t(k), inLang('en', () => SV.t(k))]) assert.ok(!INTERNAL.test(text) && !text.includes(`(${field})`), `${field}: ${text}`);
  }
});
