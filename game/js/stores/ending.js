// Solvane end of a game (`ending`): what a finished game changes and what its result
// screen says. Given the progress record, the run store and the finished game (its mode, claim
// and result), it returns the record and run store after it, the run to keep, the player's run
// of levels (lives and banked total) and the screen's words: title, text, rows, buttons, new
// best, level opened, streak, time bonus, medal and the reminder question. Pure: the record
// and the store it is handed are never changed (it works on copies), nothing is stored or
// sent, and no page is read, so it runs under node for tests. The shell shows what it returns;
// this never touches a screen.
import { claimForm, claimLevel, claimTotal } from '../rules/claim.js';
import { LEVELS, MEDALS, PER_NIGHT, level as levelAt, medalOf } from '../rules/levels.js';
import { record } from './record.js';
import { Runs } from './runs.js';

// What the first win of a night's last level says, by the night it opens (two to four).
var NIGHT_OPENED = [
  'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.',
  'Đêm ba đã mở: nước nhanh hơn nữa, đèn nhiều màu hơn.',
  'Đêm bốn đã mở: đêm cuối cùng, và nước chảy nhanh nhất.',
];

// Reminders are asked for after a win, at most this many times, until the player answers.
var ASK_MAX = 3;

// The rank of a medal, higher better; no medal is 0.
function rank(medal) {
  for (var i = 0; i < MEDALS.length; i++) if (MEDALS[i].medal === medal) return MEDALS.length - i;
  return 0;
}

// A copy of the record whose `best` can change apart from the original's. Fields are defined
// rather than assigned, so that a stored "__proto__" stays a plain field, as on reading.
function copyRecord(rec) {
  var out = {};
  Object.keys(rec).forEach(function (k) {
    Object.defineProperty(out, k, { value: rec[k], writable: true, enumerable: true, configurable: true });
  });
  out.best = {};
  Object.keys(rec.best).forEach(function (k) { out.best[k] = rec.best[k]; });
  return out;
}

// The run of a finished game as the run store keeps it (runs.js).
function runOf(f) {
  var claim = f.mode === 'daily' ? claimForm(Object.assign({}, f.claim, { daily: f.day })) : f.claim;
  return {
    claim: claim, score: claimTotal(claim, f.result), points: f.result.diem, time: f.result.giay,
    date: f.mode === 'daily' ? f.day : f.date, won: f.result.thang === true, night: !!f.night,
  };
}

// `finished`: { mode: 'level' | 'endless' | 'daily' | 'river', claim (claim.js's form of the
// game), result (its result record), stats ({ popped, bestCombo }), wave, date (today, UTC),
// day (a daily's date, fixed when it began), night (the look it was played in), lives and
// banked (the player's run before this game), market (a drawn river from the rivers of
// others), remind (the shell can schedule reminders) }.
export function ending(rec, runs, finished) {
  var f = finished, mode = f.mode, run = runOf(f), won = run.won;
  var out = {
    record: copyRecord(rec), runs: Runs.copy(runs), run: run,
    save: false, keep: false, send: mode !== 'endless',
    lives: f.lives, banked: f.banked,
    gentle: run.claim.mode === 'gentle', bonus: won ? run.score - run.points : 0,
    title: '', text: null, rows: [], main: null, again: won,
    best: false, opened: -1, streak: null, share: false, medal: null, newMedal: false, ask: false,
  };
  var next = out.record;
  if (mode === 'river') river(out, f);
  else if (mode === 'daily') daily(out);
  else if (mode === 'endless') endless(out, next, f);
  else if (won) levelWon(out, next);
  else levelLost(out);

  if (mode === 'level') next.high = Math.max(next.high, out.banked);
  out.ask = !!f.remind && won && mode !== 'daily' && next.remind == null && (next.asked || 0) < ASK_MAX;
  if (out.ask) next.asked = (next.asked || 0) + 1;
  out.save = mode === 'level' || mode === 'endless' || out.ask;
  out.rows.push(['Đèn đã nổ', f.stats.popped], ['Dây chuyền dài nhất', f.stats.bestCombo]);
  return out;
}

function river(out, f) {
  var r = out.run;
  out.keep = Runs.river(out.runs, r);
  out.title = r.won ? 'Qua màn' : 'Đèn trôi mất rồi';
  out.rows = r.won ? [['Điểm màn', r.points], ['Thưởng nhanh tay', out.bonus], ['Tổng điểm', r.score]] : [['Điểm', r.score]];
  out.main = f.market ? ['Sông của mọi người', 'market'] : ['Xưởng sông', 'workshop'];
  out.again = true;
}

// The day's first finished game counts; a gentle one never does, nor enters the day's table.
function daily(out) {
  var r = out.run, counted = Runs.daily(out.runs, r);
  out.keep = !out.gentle;
  out.share = counted;
  out.streak = Runs.streak(out.runs, r.date);
  out.title = 'Sông hôm nay';
  out.text = [counted ? 'Ván này được tính cho hôm nay.'
    : out.gentle ? 'Ván sông hiền không được tính cho hôm nay.'
      : 'Ván luyện tập: mỗi ngày chỉ ván đầu tiên được tính.'];
  out.rows = [['Điểm', r.score], ['Chơi liền', out.streak]];
  out.main = ['Chơi lại', 'dailyPlay'];
  out.again = false;
}

function endless(out, next, f) {
  var got = out.run.points;
  out.banked = got;
  out.best = got > next.endless;
  next.endless = Math.max(next.endless, got);
  out.title = out.best ? 'Kỷ lục mới' : 'Đèn đã trôi hết';
  out.text = ['Bạn trụ được tới con nước thứ {0}.', f.wave];
  out.rows = [['Điểm', got], ['Kỷ lục', next.endless]];
  out.main = ['Chơi lại', 'again'];
}

function levelWon(out, next) {
  var r = out.run, i = r.claim.level, last = i === LEVELS - 1;
  var before = record.hasBest(next, i) ? next.best[i] : undefined;
  var target = claimLevel(r.claim).target;
  Runs.won(out.runs, r, before);
  out.keep = true;
  out.banked += r.score;
  var wasOpen = i + 1 < LEVELS && record.isOpen(next, i + 1);
  var first = record.recordWin(next, i, r.score);
  out.best = before === undefined || r.score > before;
  if (i + 1 < LEVELS && !wasOpen && record.isOpen(next, i + 1)) out.opened = i + 1;
  out.medal = medalOf(target, r.score);
  out.newMedal = rank(out.medal) > rank(before === undefined ? null : medalOf(target, before));
  var night = (i + 1) % PER_NIGHT === 0 && NIGHT_OPENED[(i + 1) / PER_NIGHT - 1];
  out.title = last ? 'Sông đã yên' : 'Qua màn';
  if (last) out.text = ['Bạn đã giữ lại solvane trên cả bốn mươi dòng sông, từ Nho Quế tới Cửu Long.'];
  else if (first && night) out.text = [night];
  out.rows = [['Điểm màn', r.points], ['Thưởng nhanh tay', out.bonus], ['Tổng điểm', out.banked]];
  out.main = last ? ['Chọn màn khác', 'levels'] : ['Màn tiếp theo', 'next'];
}

function levelLost(out) {
  out.lives -= 1;
  if (out.lives > 0) {
    out.title = 'Đèn trôi mất rồi';
    out.text = ['Còn {0} lượt. Màn này bắt đầu lại từ đầu.', out.lives];
    out.main = ['Thử lại', 'retry'];
  } else {
    out.title = 'Hết lượt';
    out.text = ['Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.'];
    out.main = ['Chơi lại màn này', 'again'];
  }
  out.rows = [['Tổng điểm', out.banked]];
}

// The best medal of level `i` in record `rec`, from its kept best total; null before a win.
export function levelMedal(rec, i) {
  return record.hasBest(rec, i) ? medalOf(levelAt(i).target, rec.best[i]) : null;
}
