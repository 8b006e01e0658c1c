// Localisation without a page: the English table, SV.t, SV.num, the river blurbs, and a
// cross-check that every Vietnamese text the other scripts and index.html write is a key.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JS, modules } from '../../tools/lib/wings.mjs';
import { literals, pageMarkup } from '../lib/markup.mjs';
import path from 'node:path';
import { loadRules } from '../lib/engines.mjs';
import { ROOT } from '../lib/browser.mjs';

const SV = await loadRules(['game/js/rules/path.js', 'game/js/texts/i18n.js', 'game/js/rules/levels.js']);
// Read before any test switches the language (each switch ends back on Vietnamese).
const FIRST_LANG = SV.lang;
const KEYS = Object.keys(SV.EN);
// The table ends with the forty level names, in level order.
const LEVEL_NAMES = KEYS.slice(-40);

function inLang(lang, fn) {
  SV.setLang(lang);
  try { return fn(); } finally { SV.setLang('vi'); }
}

const VIETNAMESE = /[àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ]/i;
const placeholders = (s) => (s.match(/\{\d\}/g) || []).sort();
// The English forms of an entry: one text, or a counted text's plural forms.
const forms = (v) => (typeof v === 'string' ? [v] : Object.values(v));

// ---------------------------------------------------------------------------------------
// The table

test('the English table holds 391 keys, every key and text in composed Unicode form', () => {
  assert.equal(KEYS.length, 391);
  for (const [k, e] of Object.entries(SV.EN)) {
    assert.equal(k, k.normalize('NFC'), `key ${k}`);
    for (const v of forms(e)) {
      assert.equal(v, v.normalize('NFC'), `text of ${k}`);
      assert.ok(v.trim() === v && v.length > 0, `text of ${k} is empty or padded`);
    }
  }
});

test('every English text keeps exactly its key\'s placeholders', () => {
  for (const [k, e] of Object.entries(SV.EN)) for (const v of forms(e)) assert.deepEqual(placeholders(v), placeholders(k), k);
});

test('no English text is left in Vietnamese', () => {
  for (const [k, e] of Object.entries(SV.EN)) for (const v of forms(e)) assert.ok(v !== k && !VIETNAMESE.test(v), `${k} → ${v}`);
});

test('the table cannot be changed by a caller', () => {
  assert.ok(Object.isFrozen(SV.EN));
  for (const e of Object.values(SV.EN)) assert.ok(Object.isFrozen(e));
});

test('the key list for the screens names every key of the table, in the table\'s order', () => {
  const lines = readFileSync(path.join(ROOT, 'test/rules/fixtures/i18n-keys.txt'), 'utf8')
    .split('\n').filter((l) => l && !l.startsWith('#'));
  assert.deepEqual(lines.map((l) => l.split('\t')[0]), KEYS);
  for (const l of lines) assert.ok(l.split('\t')[1], `no use given for ${l}`);
});

test('the level-name keys are the catalogue\'s names, in level order', () => {
  assert.deepEqual(SV.maps.map((m) => m.name), LEVEL_NAMES);
});

// ---------------------------------------------------------------------------------------
// SV.t

test('SV.t translates and fills placeholders in both languages', () => {
  const cases = [
    // [language, key, values, expected]
    ['en', 'Xuyên {0} khe!', [3], '3 gaps!'],
    ['en', 'Con nước thứ {0}', [12], 'Wave 12'],
    ['en', 'Con nước {0}', [12], 'Wave 12'],
    ['vi', 'Chơi tiếp màn {0}', [7], 'Chơi tiếp màn 7'],
    ['en', 'Chơi tiếp màn {0}', [7], 'Continue level 7'],
    ['en', 'Điểm cao nhất {0}. Vô tận {1}.', ['1,800', '40'], 'High score 1,800. Endless 40.'],
    ['en', 'Nổ dây chuyền ×{0}', [4], 'Chain ×4'],
    ['en', 'Nguồn đèn đã cạn — dọn sạch dòng sông!', [], 'No more lanterns. Clear the river!'],
    ['en', 'Solvane', [], 'Velmora'],
    ['vi', 'Solvane', [], 'Solvane'],
    ['en', 'Tạm dừng', [], 'Paused'],
    ['en', 'tạm dừng', [], 'pause'],
    ['en', 'Pháo hoa', [], 'Fireworks'],
    ['en', 'Pháo hoa!', [], 'Fireworks!'],
    ['en', 'Sông Cửu Long', [], 'Sea of Lanterns'],
  ];
  for (const [lang, key, values, expected] of cases) {
    assert.equal(inLang(lang, () => SV.t(key, ...values)), expected, `${lang}: ${key}`);
  }
});

// Every counted text of the table, with what it reads at 0, 1, 2 and 21 in each language.
const COUNTED = [
  ['Sông phạm {0} luật: lưu được, nhưng chưa chia sẻ được', 'Sông phạm # luật: lưu được, nhưng chưa chia sẻ được',
    'The river breaks # rule: you can save it, but not share it yet', 'The river breaks # rules: you can save it, but not share it yet'],
  ['Kho đã đủ {0} sông: xoá bớt một sông để lưu', 'Kho đã đủ # sông: xoá bớt một sông để lưu',
    'You already keep # river: delete it to save this', 'You already keep # rivers: delete one to save this'],
  ['Đang thử {0} ván…', 'Đang thử # ván…', 'Playing # game…', 'Playing # games…'],
  ['Ngoại tuyến, {0} ván đang chờ gửi.', 'Ngoại tuyến, # ván đang chờ gửi.', 'Offline, # game waiting.', 'Offline, # games waiting.'],
  ['{0} người chơi', '# người chơi', '# player', '# players'],
  ['{0} lượt chơi', '# lượt chơi', '# play', '# plays'],
  ['{0} bình chọn', '# bình chọn', '# vote', '# votes'],
  ['Xuyên {0} khe!', 'Xuyên # khe!', '# gap!', '# gaps!'],
  ['Người máy chơi {0} ván mỗi tay. Thời gian: trung vị các ván thắng; điểm: trung vị mọi ván.',
    'Người máy chơi # ván mỗi tay. Thời gian: trung vị các ván thắng; điểm: trung vị mọi ván.',
    'The automatic player played # game per skill. Time: median of the won games; score: median of all games.',
    'The automatic player played # games per skill. Time: median of the won games; score: median of all games.'],
];

test('a counted text takes the plural form its count asks for in each language, its count written as numbers are', () => {
  for (const [key, vi, one, other] of COUNTED) {
    for (const n of [0, 1, 2, 21]) {
      assert.equal(SV.t(key, n), vi.replace('#', n), `vi ${n}: ${key}`);
      assert.equal(inLang('en', () => SV.t(key, n)), (n === 1 ? one : other).replace('#', n), `en ${n}: ${key}`);
    }
    assert.equal(inLang('en', () => SV.t(key, 1200)), other.replace('#', '1,200'), key);
    assert.equal(SV.t(key, 1200), vi.replace('#', '1.200'), key);
  }
  // The score of the day's counted game, with its time after it.
  const day = 'Ván tính điểm hôm nay: {0} điểm, {1}.';
  assert.equal(inLang('en', () => SV.t(day, 1, '0:41')), "Today's counted game: 1 point, 0:41.");
  assert.equal(inLang('en', () => SV.t(day, 21000, '0:41')), "Today's counted game: 21,000 points, 0:41.");
  assert.equal(SV.t(day, 21000, '0:41'), 'Ván tính điểm hôm nay: 21.000 điểm, 0:41.');
});

test('every counted text of the table is in the table of counted cases, with an English "one" and "other"', () => {
  const counted = Object.entries(SV.EN).filter(([, e]) => typeof e !== 'string');
  assert.deepEqual(counted.map(([k]) => k).sort(), [...COUNTED.map((c) => c[0]), 'Ván tính điểm hôm nay: {0} điểm, {1}.'].sort());
  for (const [k, e] of counted) assert.deepEqual(Object.keys(e).sort(), ['one', 'other'], k);
});

test('a reminder names its level by the translated level name', () => {
  assert.equal(inLang('en', () => SV.t('Màn {0}, {1}, vẫn đang chờ bạn.', 5, SV.t('Sông Lô'))),
    'Level 5, Two Streams, is still waiting for you.');
  assert.equal(SV.t('Màn {0}, {1}, vẫn đang chờ bạn.', 5, SV.t('Sông Lô')), 'Màn 5, Sông Lô, vẫn đang chờ bạn.');
});

test('placeholders are filled in one pass, with plain numbers, and odd braces stay as written', () => {
  const cases = [
    // [text, values, expected]
    ['{0} và {1}', ['{1}', 'x'], '{1} và x'],
    ['{1}{0}{1}', ['a', 'b'], 'bab'],
    ['{0}', [1234567], '1234567'],
    ['{0}', [0.5], '0.5'],
    ['{10} {x} {} {0', [9], '{10} {x} {} {0'],
    ['{0} còn {1}', ['a'], 'a còn {1}'],
  ];
  for (const [text, values, expected] of cases) assert.equal(SV.t(text, ...values), expected, text);
});

test('a text without an entry shows in Vietnamese in English too, its placeholders filled', () => {
  assert.equal(inLang('en', () => SV.t('Chưa có {0} này', 2)), 'Chưa có 2 này');
  assert.equal(inLang('en', () => SV.t('chơi')), 'chơi');
  assert.equal(inLang('en', () => SV.t('toString')), 'toString');
});

test('a language other than English behaves as Vietnamese', () => {
  inLang('fr', () => {
    assert.equal(SV.lang, 'fr');
    assert.equal(SV.t('Chơi tiếp'), 'Chơi tiếp');
    assert.equal(SV.num(1800), '1.800');
    assert.equal(SV.about(0), 'Dòng nước xanh ngọc dưới đèo Mã Pí Lèng, Hà Giang');
  });
  assert.equal(inLang('EN', () => SV.t('Chơi')), 'Chơi');
});

test('the language starts as Vietnamese and setLang works without a page', () => {
  assert.equal(FIRST_LANG, 'vi');
  assert.equal(inLang('en', () => SV.lang), 'en');
});

// ---------------------------------------------------------------------------------------
// SV.num

test('SV.num groups digits by the current language', () => {
  const cases = [
    // [number, English, Vietnamese]
    [1800, '1,800', '1.800'],
    [40, '40', '40'],
    [0, '0', '0'],
    [1234567, '1,234,567', '1.234.567'],
    [1800.5, '1,800.5', '1.800,5'],
    [1.23456, '1.235', '1,235'],
  ];
  for (const [n, en, vi] of cases) {
    assert.equal(inLang('en', () => SV.num(n)), en, `en ${n}`);
    assert.equal(SV.num(n), vi, `vi ${n}`);
  }
});

// ---------------------------------------------------------------------------------------
// River blurbs

// English names of the rivers that English does not call by their Vietnamese name.
const ENGLISH_RIVER = { 'Đà': 'Black', 'Hồng': 'Red', 'Hương': 'Perfume', 'Sài Gòn': 'Saigon', 'Cửu Long': 'Mekong' };

test('every level has a blurb in both languages, in the lengths the banner and grid allow', () => {
  for (let i = 0; i < SV.LEVELS; i++) {
    const vi = SV.about(i);
    const en = inLang('en', () => SV.about(i));
    const river = SV.level(i).name.replace(/^Sông /, '');
    assert.ok(vi.length >= 27 && vi.length <= 49, `vi ${i}: ${vi.length}`);
    assert.ok(en.length >= 36 && en.length <= 61, `en ${i}: ${en.length}`);
    assert.equal(vi, vi.normalize('NFC'));
    assert.equal(en, en.normalize('NFC'));
    assert.ok(en.startsWith(`${ENGLISH_RIVER[river] || river} River: `), `en ${i}: ${en}`);
    assert.ok(!new RegExp(`(^|[\\s,])${river}($|[\\s,])`).test(vi), `vi ${i} names its own river: ${vi}`);
  }
});

test('the first blurbs read as given', () => {
  assert.equal(inLang('en', () => SV.about(0)), 'Nho Quế River: jade water below Mã Pí Lèng Pass');
  assert.equal(SV.about(1), 'Bắt nguồn từ vùng ruộng bậc thang Hoàng Su Phì');
  assert.equal(inLang('en', () => SV.about(1)), 'Chảy River: born among the rice terraces of Hoàng Su Phì');
});

test('an index outside the levels has an empty blurb', () => {
  for (const i of [-1, 40, 1.5, undefined]) assert.equal(SV.about(i), '');
});

// ---------------------------------------------------------------------------------------
// Cross-check of the texts other files write

// Vietnamese texts in the scripts that are never shown through the table: the daily river's
// name words are part of its code.
const NOT_KEYS = new Set(['Tiếng Việt', 'đỏ', 'vàng', 'xanh lá', 'lam', 'tím', 'trắng',
  'Sông Dòng Khúc Bến Nhánh Vũng Lạch Đầm', 'Trăng Sương Gió Lau Sen Mây Cát Ngọc Sao Đèn Khói Mưa Tre Đá Rêu Bạc']);

test('every Vietnamese text in the other game scripts is a key of the table', () => {
  // A level's blurb is shown from its catalogue record in either language, never looked up.
  const BLURBS = new Set(SV.maps.flatMap((m) => m.about));
  assert.equal(BLURBS.size, 2 * SV.LEVELS);
  const missing = [];
  const files = modules().map((m) => m.name).filter((f) => f !== 'texts/i18n.js');
  assert.ok(files.includes('screens/shell.js') && files.includes('rules/rivers.js'), 'the game\'s modules are read');
  for (const f of files) {
    for (const s of literals(readFileSync(path.join(JS, f), 'utf8'))) {
      if (VIETNAMESE.test(s) && !NOT_KEYS.has(s) && !BLURBS.has(s) && !Object.hasOwn(SV.EN, s)) missing.push(`${f}: ${JSON.stringify(s)}`);
    }
  }
  assert.deepEqual(missing, []);
});

test('every static text and accessibility label of the page is a key, apart from the fixed ones', () => {
  const { page: html, screens } = pageMarkup();
  const body = [html.slice(html.indexOf('<body')).replace(/<script[\s\S]*?<\/script>/g, ''), ...screens].join('\n');
  assert.ok(screens.some((m) => m.includes('data-screen="pause"')), 'the screens\' own markup is read');
  const fixed = new Set(['Velmora', '← →', 'P, Esc', 'F', 'M', 'Start', '1×', '2×', '4×', '▶']);
  const texts = [...body.matchAll(/>([^<]+)</g)].map((m) => m[1].trim()).filter(Boolean);
  const labels = [...body.matchAll(/aria-label="([^"]*)"/g)].map((m) => m[1]);
  assert.deepEqual(texts.filter((s) => !fixed.has(s) && !Object.hasOwn(SV.EN, s)), []);
  assert.deepEqual(labels.filter((s) => !Object.hasOwn(SV.EN, s)), []);
  assert.match(html, /<title>Solvane<\/title>/);
});
