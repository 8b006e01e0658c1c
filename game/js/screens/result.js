// The result screen: its markup, a finished game's title, words, rows, medal and buttons as
// `ending` decided them, the reminder question, the acts of its buttons that start the next
// game or answer the question, and the scene of the level its main button starts baked while
// it shows. Its way home (quit) is the pause screen's act, its reminder the settings', its
// level grid the menu's, its watch and share buttons the kept runs'. Of the record it changes
// only the answer to the reminder question.
import { num, t } from '../texts/i18n.js';
import { html } from './dom.js';
import { medalMark } from './levels.js';
import { bakeAhead, play, playAnew, playRiver, replay } from './modes.js';
import { $, shell, store } from './shell.js';

export const screen = {
  markup: html`
    <section class="screen panel small" data-screen="result">
      <h2 id="resTitle"></h2>
      <p id="resText"></p>
      <dl id="resStats"></dl>
      <p id="resMedal" class="medalLine" hidden></p>
      <p id="resGentle" class="quiet" hidden>Sông hiền: ván này không lên bảng nào.</p>
      <button id="resMain" class="main" type="button"></button>
      <button id="resAgain" type="button" data-act="again">Chơi lại màn này</button>
      <button id="resWatch" type="button" data-act="watch" hidden>Xem lại ván này</button>
      <button id="resShare" type="button" data-act="shareDaily" hidden>Chép kết quả</button>
      <p id="resWorld" class="quiet" role="status" hidden></p>
      <div id="ask" hidden>
        <p id="askText" role="status"></p>
        <div id="askBtns">
          <button type="button" data-act="remind">Nhắc tôi</button>
          <button type="button" data-act="remindNo">Không cần</button>
        </div>
      </div>
      <button type="button" data-act="quit">Về màn hình chính</button>
    </section>`,
  ahead() {
    const act = $('#resMain').dataset.act;
    if (act === 'next') bakeAhead(shell.run.index + 1);
    else if (act !== 'levels') bakeAhead(shell.run.index);
  },
};

export const acts = {
  next() { play(shell.run.index + 1); },
  retry() { replay(); },
  // Again, from the level's start with a new run (a drawn river has no run beyond its game).
  again() {
    const run = shell.run;
    if (run.river) playRiver(run.river, run.seed, run.market);
    else playAnew(run.index, run.endless);
  },
  remindNo() {
    shell.save.remind = false;
    store();
    $('#ask').hidden = true;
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
