// The daily river's screen: the river's number, date and name, the countdown to the next one,
// the streak, the day's counted game and what the world board said of it, its share text and
// its copy button (the result screen's too), the day's ten best tries, the buttons that watch
// and save the counted game, and the world's table of the day. Back goes to the menu. Reads the
// kept runs through the archive and asks the world's table of the boards; never writes a
// store, and starts today's river only through the archive, which fixes its date.
import { claimLevel, daily, dailyNumber, dateOf, dayNumber } from '../rules/claim.js';
import { riverFromCode } from '../rules/rivers.js';
import { Runs } from '../stores/runs.js';
import { lang, num, t } from '../texts/i18n.js';
import { clock } from './archive.js';
import { el, html } from './dom.js';
import { show } from './router.js';
import { $, shell } from './shell.js';

const DAY_MS = 86400000;

// What the screen was last written for (the date and the language): the rest of a tick then
// writes only the countdown.
let written = null;
let timer = 0;

export const screen = {
  markup: html`
    <section class="screen panel small runs" data-screen="daily">
      <header>
        <h2>Sông hôm nay</h2>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <div class="own">
        <p id="dailyRiver" class="lead"></p>
        <p id="dailyName" class="name"></p>
        <p id="dailyNext" class="soft"></p>
        <p id="dailyStreak"></p>
        <p id="dailyFirst"></p>
        <p id="dailyGentle" class="quiet" hidden>Sông hiền đang bật: ván hôm nay sẽ không được tính.</p>
        <p id="dailyState" class="quiet"></p>
        <button class="main" type="button" data-act="dailyPlay">Chơi</button>
        <div id="dailyShareBox" class="share" hidden>
          <textarea id="dailyShare" rows="3" readonly aria-label="Kết quả để chia sẻ"></textarea>
          <button type="button" data-act="shareDaily">Chép kết quả</button>
        </div>
        <h3>Mười ván hay nhất hôm nay</h3>
        <p id="dailyNone">Hôm nay chưa có ván nào.</p>
        <ol id="dailyTop" class="table"></ol>
        <div class="pair">
          <button id="dailyWatch" type="button" data-act="watchDaily">Xem ván tính điểm</button>
          <button id="dailySave" type="button" data-act="saveDaily">Lưu tệp ván chơi</button>
        </div>
      </div>
      <div id="dailyWorld" class="worldTable" hidden></div>
    </section>`,
  back: 'menu',
  // At every showing, coming back from watching a run too, the countdown runs again.
  shown() {
    tick();
    clearInterval(timer);
    timer = setInterval(() => {
      if (shell.screen === 'daily') tick();
      else clearInterval(timer);
    }, 1000);
  },
};

export const acts = {
  daily() { again(); show('daily'); },
  dailyPlay() { shell.archive.playDaily(); },
  watchDaily() { shell.archive.watch(todays().run); },
  saveDaily() { shell.archive.save(todays().run); },
  shareDaily() { share(); },
};

// The screen is written whole at its next tick (what the world board says changed).
export function again() { written = null; }

const today = () => dateOf(Date.now());

function todays() {
  return shell.archive.runs.days[today()] || { top: [] };
}

// Writes the screen: all of it when the date (or the language) changed since it was last
// written, else only the countdown to the next river.
function tick() {
  const now = Date.now(), date = dateOf(now);
  const left = Math.max(0, Math.ceil(((dayNumber(date) + 1) * DAY_MS - now) / 1000));
  const h = Math.floor(left / 3600), m = Math.floor(left / 60) % 60, sec = left % 60;
  $('#dailyNext').textContent = t('Sông mới sau {0}', `${h}:${m < 10 ? '0' : ''}${m}:${sec < 10 ? '0' : ''}${sec}`);
  if (written === date + lang) return;
  written = date + lang;
  shell.boards.daily(date);
  const day = todays();
  $('#dailyRiver').textContent = `#${dailyNumber(date)} · ${date}`;
  // The river's name is part of its code, shown as written.
  $('#dailyName').textContent = riverFromCode(daily(date).river).river.name;
  const n = Runs.streak(shell.archive.runs, date);
  $('#dailyStreak').textContent = n ? t('Chơi {0} ngày liền', n) : '';
  const first = day.first;
  $('#dailyFirst').textContent = first
    ? t('Ván tính điểm hôm nay: {0} điểm, {1}.', first.score, clock(first.time))
    : t('Ván đầu tiên bạn chơi xong hôm nay sẽ được tính.');
  $('[data-screen="daily"] [data-act="dailyPlay"]').textContent = t(first ? 'Chơi luyện tập' : 'Chơi');
  $('#dailyGentle').hidden = shell.save.gentle !== true;
  $('#dailyState').textContent = day.run ? shell.boards.runState(day.run) : '';
  $('#dailyShareBox').hidden = !(first && day.run);
  if (first && day.run) $('#dailyShare').value = shareText(day.run);
  const list = $('#dailyTop');
  list.textContent = '';
  for (const r of day.top) {
    const li = el('li');
    li.append(el('b', num(r.score)), el('span', clock(r.time)), el('span', r.won ? t('Qua màn') : ''));
    list.append(li);
  }
  $('#dailyNone').hidden = day.top.length > 0;
  $('#dailyWatch').hidden = !day.run;
  $('#dailySave').hidden = !day.run;
}

// Copies the share text of today's counted game; where the page may not write the
// clipboard, the text is selected for the player to copy.
function share() {
  const run = todays().run, note = (text) => shell.archive.note(text);
  if (!run) return;
  const text = shareText(run), box = $('#dailyShare');
  box.value = text;
  const byHand = () => {
    if (shell.screen === 'daily') { box.focus(); box.select(); }
    let done = false;
    try { done = document.execCommand('copy'); } catch (e) { /* refused */ }
    note(t(done ? 'Đã chép kết quả.' : 'Không chép được: hãy chọn và chép đoạn chữ.'));
  };
  const clip = globalThis.navigator && globalThis.navigator.clipboard;
  if (!clip || !clip.writeText) { byHand(); return; }
  clip.writeText(text).then(() => note(t('Đã chép kết quả.')), byHand);
}

// The text a player copies to share a daily game: its number and date, won or not, the total
// and time, and ten lanterns lit as far as the game got towards its target (all for a win),
// nothing that shows the river itself.
function shareText(run) {
  const date = run.claim.daily, target = claimLevel(run.claim).target;
  const lit = run.won ? 10 : Math.min(9, Math.floor(10 * run.points / target));
  let row = '';
  for (let i = 0; i < 10; i++) row += i < lit ? '●' : '○';
  return `${t('Sông hôm nay #{0} · {1}', dailyNumber(date), date)}\n${run.won ? '✓ ' : '✗ '}${num(run.score)} · ${clock(run.time)}\n${row}`;
}
