// Solvane progress record: the one object the shell keeps of a player (levels open, best
// scores, high scores, volumes, language, presentation choices, reminder answers), how it is read from its stored
// text, healed field by field, migrated from older layouts and written back, and the rules
// that read it (which levels are open, what to play next, what a win changes, the reminder
// list, the endless range). Pure apart from `load`
// and `store`, which take the window they read and write: no document, so the whole record
// loads under node for tests.
import { LEVELS, NIGHTS, PER_NIGHT } from '../rules/levels.js';
import { stores } from './stores.js';

var hasOwn = Object.prototype.hasOwnProperty;

// Local-storage keys of plain hosting: the record, and a stored text that could not be read.
var KEY = 'solvane';
var DAMAGED = 'solvane-damaged';

// ---------------------------------------------------------------- fields

var whole = function (lo, hi) {
  return function (v) { return Number.isSafeInteger(v) && v >= lo && v <= hi; };
};
var count = whole(0, Number.MAX_SAFE_INTEGER);
var volume = function (v) { return typeof v === 'number' && v >= 0 && v <= 1; };
var flag = function (v) { return v === true || v === false; };
var INDEX = /^(0|[1-9][0-9]*)$/;

// The presentation choices, each a list whose first entry is the default. They change only
// what is drawn and how the screens read, never the rules or a replay.
var CHOICES = {
  palette: ['classic', 'clear'],
  aim: ['short', 'long'],
  motion: ['system', 'reduced', 'full'],
  text: ['normal', 'large'],
};
function choice(k) {
  return { fresh: CHOICES[k][0], ok: function (v) { return CHOICES[k].indexOf(v) >= 0; } };
}

// `best` maps level indexes to scores; entries that are neither are dropped, the rest kept.
function healBest(v) {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return {};
  var out = {};
  Object.keys(v).forEach(function (k) {
    var s = v[k];
    if (INDEX.test(k) && Number(k) < LEVELS && typeof s === 'number' && isFinite(s) && s >= 0) out[k] = s;
  });
  return out;
}

// One row per field the shell reads: its default (undefined: the field is left out) and
// either a check or, for a field that holds parts, a function that heals it. A present field
// that fails its check takes its default; fields with a default are always present; fields
// not in the table are kept as they were stored.
var FIELDS = {
  unlocked: { fresh: 1, ok: whole(1, LEVELS) },
  best: { fresh: {}, heal: healBest },
  high: { fresh: 0, ok: count },
  endless: { fresh: 0, ok: count },
  music: { fresh: 0.6, ok: volume },
  sfx: { fresh: 0.8, ok: volume },
  palette: choice('palette'),
  aim: choice('aim'),
  motion: choice('motion'),
  text: choice('text'),
  // The layout the record was written in: missing or 0 is the two-night one (see migrate);
  // only four-night pages write it, so a damaged value is theirs.
  nights: { fresh: undefined, ok: whole(0, NIGHTS), bad: NIGHTS },
  lang: { fresh: undefined, ok: function (v) { return v === 'vi' || v === 'en'; } },
  remind: { fresh: undefined, ok: flag },
  asked: { fresh: undefined, ok: count },
};

function fresh() {
  var rec = {};
  Object.keys(FIELDS).forEach(function (k) {
    var f = FIELDS[k].fresh;
    if (f !== undefined) rec[k] = typeof f === 'object' ? {} : f;
  });
  return rec;
}

function heal(rec) {
  Object.keys(FIELDS).forEach(function (k) {
    var f = FIELDS[k];
    if (!hasOwn.call(rec, k)) return;
    if (f.heal) { rec[k] = f.heal(rec[k]); return; }
    if (f.ok(rec[k])) return;
    var to = 'bad' in f ? f.bad : f.fresh;
    if (to === undefined) delete rec[k];
    else rec[k] = to;
  });
  return rec;
}

// ---------------------------------------------------------------- reading

// The stored text: the shell's global when it set one, else local storage, else "{}".
// Null when local storage throws: the record then starts from the defaults.
function storedText(win) {
  if (typeof win.SOLVANE_SAVE === 'string' && win.SOLVANE_SAVE !== '') return win.SOLVANE_SAVE;
  try {
    return win.localStorage.getItem(KEY) || '{}';
  } catch (e) {
    return null;
  }
}

// The stored object, or null when the text is not JSON or not a record object.
function parse(text) {
  try {
    var got = JSON.parse(text);
    return got && typeof got === 'object' && !Array.isArray(got) ? got : null;
  } catch (e) {
    return null;
  }
}

function readRecord(text) {
  var rec = fresh();
  var got = parse(text) || {};
  // Defined rather than assigned, so that a stored "__proto__" stays a plain field.
  Object.keys(got).forEach(function (k) {
    Object.defineProperty(rec, k, { value: got[k], writable: true, enumerable: true, configurable: true });
  });
  return migrate(heal(rec));
}

// Records of the older two-night layout: its second night is now the third.
function migrate(rec) {
  if (rec.nights) return rec;
  if (rec.unlocked > PER_NIGHT) {
    var old = rec.best, best = {};
    Object.keys(old).forEach(function (k) {
      var n = Number(k);
      best[n < PER_NIGHT ? k : String(n + PER_NIGHT)] = old[k];
    });
    if (old[2 * PER_NIGHT - 1]) rec.unlocked = 3 * PER_NIGHT + 1;
    else if (rec.unlocked > PER_NIGHT + 1 || old[PER_NIGHT]) rec.unlocked += PER_NIGHT;
    else rec.unlocked = PER_NIGHT + 1;
    rec.best = best;
  }
  rec.nights = NIGHTS;
  return rec;
}

// The page's record at start. A local-storage text that is no record is kept under its own
// key before the first store writes over it (a shell keeps its own damaged file).
function load(win) {
  var text = storedText(win);
  var fromShell = typeof win.SOLVANE_SAVE === 'string' && win.SOLVANE_SAVE !== '';
  if (text !== null && !fromShell && parse(text) === null) keepDamaged(win.localStorage, text);
  return readRecord(text);
}

// Never over an earlier damaged text: a second one gets the time in its key.
function keepDamaged(storage, text) {
  try {
    var had = storage.getItem(DAMAGED);
    if (had === text) return;
    storage.setItem(had === null ? DAMAGED : DAMAGED + '-' + Date.now(), text);
  } catch (e) { /* storage refused: nothing more can be kept */ }
}

// ---------------------------------------------------------------- writing

// Writes the record (`stores.put`): null while the shell's answer is to come as the
// `solvane:stored` event, else how it went in the event's terms, { ok, cause }.
function store(win, rec) {
  return stores.put(win, 'save', KEY, JSON.stringify(rec));
}

// ---------------------------------------------------------------- rules

function isOpen(rec, i) {
  return i < rec.unlocked || !!rec.best[i - 1];
}

function nextLevel(rec) {
  for (var i = 0; i < LEVELS; i++) if (isOpen(rec, i) && !rec.best[i]) return i;
  for (i = LEVELS - 1; i >= 0; i--) if (isOpen(rec, i)) return i;
  return 0;
}

// Whether level i has a best entry at all: a zero entry is one.
function hasBest(rec, i) {
  return hasOwn.call(rec.best, i);
}

// Records a win of level i worth `got`; returns whether the level had no entry before.
function recordWin(rec, i, got) {
  var first = !hasBest(rec, i);
  rec.best[i] = Math.max(rec.best[i] || 0, got);
  if (i < rec.unlocked) rec.unlocked = Math.max(rec.unlocked, Math.min(LEVELS, i + 2));
  return first;
}

// The reminder list of the `remind` message, its texts through `t`.
function schedule(rec, t, levelName) {
  if (rec.remind !== true) return [];
  var n = nextLevel(rec) + 1;
  var second = rec.best[n - 1]
    ? t('Chế độ Vô tận đang chờ kỷ lục mới của bạn.')
    : t('Màn {0}, {1}, vẫn đang chờ bạn.', n, t(levelName(n - 1)));
  return [
    { days: 1, text: t('Đèn lồng lại đang trôi về xoáy nước. Hãy cứu dòng sông!') },
    { days: 3, text: second },
    { days: 7, text: t('Chú rái cá vẫn giữ thuyền cho bạn. Ghé bến sông một lát nhé?') },
  ];
}

// Endless mode picks among the levels of the nights already reached.
function endlessSpan(rec) {
  for (var d = NIGHTS - 1; d >= 1; d--) if (isOpen(rec, PER_NIGHT * d)) return PER_NIGHT * (d + 1);
  return PER_NIGHT;
}

export const record = {
  FIELDS: FIELDS, CHOICES: CHOICES, fresh: fresh, heal: heal, storedText: storedText, readRecord: readRecord, migrate: migrate,
  load: load, store: store, isOpen: isOpen, nextLevel: nextLevel, hasBest: hasBest, recordWin: recordWin,
  schedule: schedule, endlessSpan: endlessSpan,
};
