// The result screen: a finished game's title, words, rows, medal and buttons as `ending`
// decided them, the reminder question, and the scene of the level its main button starts
// baked while it shows. Its markup is index.html's result section; it never changes the record.
import { num, t } from '../texts/i18n.js';
import { medalMark } from './levels.js';
import { bakeAhead } from './modes.js';
import { $, shell } from './shell.js';

export const screen = {
  ahead() {
    const act = $('#resMain').dataset.act;
    if (act === 'next') bakeAhead(shell.run.index + 1);
    else if (act !== 'levels') bakeAhead(shell.run.index);
  },
};

// Fills the screen with `ending`'s answer for the game just finished.
export function fill(out) {
  $('#ask').hidden = !out.ask;
  $('#askBtns').hidden = false;
  if (out.ask) $('#askText').textContent = t('Nhắc bạn khi dòng sông cần cứu nhé?');
  $('#resTitle').textContent = t(out.title);
  $('#resText').textContent = out.text ? t(...out.text) : '';
  const list = $('#resStats');
  list.textContent = '';
  for (const [label, value] of out.rows) {
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = t(label);
    dd.textContent = num(value);
    list.append(dt, dd);
  }
  medalLine($('#resMedal'), out.medal, out.newMedal);
  $('#resGentle').hidden = !out.gentle;
  const mainBtn = $('#resMain');
  mainBtn.textContent = t(out.main[0]);
  mainBtn.dataset.act = out.main[1];
  $('#resAgain').hidden = !out.again;
}

// The reminder question answered (`on`: reminders are on now): it says where to change it.
export function asked(on) {
  if ($('#ask').hidden) return;
  $('#askText').textContent = t(on ? 'Đã bật. Bạn tắt được trong Cài đặt.' : 'Chưa bật. Bạn bật được trong Cài đặt.');
  $('#askBtns').hidden = true;
}

// The medal this game earned, and whether it beats the level's best.
function medalLine(el, medal, fresh) {
  el.hidden = !medal;
  el.textContent = '';
  if (!medal) return;
  el.append(medalMark(medal));
  if (fresh) el.append(' ', t('Huy chương mới!'));
}
