// The settings screen: its markup, the presentation choices and the gentle river pressed or
// not, the volumes, the language button (named in the other language), reminders (with the
// shell's answer about them) and the world board's line, and the acts of its buttons (the
// reminder's serves the result's question too; the world board's is the board's, full
// screen the page frame's). Back goes where it was opened from (the menu's act opens it).
// It never starts a game.
import { record } from '../stores/record.js';
import { lang, setLang, t } from '../texts/i18n.js';
import { html } from './dom.js';
import { powers } from './help.js';
import { present } from './layout.js';
import { asked } from './result.js';
import { show } from './router.js';
import { $, post, shell, store } from './shell.js';

export const screen = {
  markup: html`
    <section class="screen panel small" data-screen="settings">
      <header>
        <h2>Cài đặt</h2>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <label>Nhạc <input id="music" type="range" min="0" max="1" step="0.05"></label>
      <label>Tiếng động <input id="sfx" type="range" min="0" max="1" step="0.05"></label>
      <div class="choice"><span>Màu đèn lồng</span>
        <button type="button" data-act="choose" data-v="palette:classic">Cổ điển</button>
        <button type="button" data-act="choose" data-v="palette:clear">Dễ phân biệt</button>
      </div>
      <div class="choice"><span>Đường ngắm</span>
        <button type="button" data-act="choose" data-v="aim:short">Ngắn</button>
        <button type="button" data-act="choose" data-v="aim:long">Dài</button>
      </div>
      <div class="choice"><span>Chuyển động</span>
        <button type="button" data-act="choose" data-v="motion:system">Theo máy</button>
        <button type="button" data-act="choose" data-v="motion:reduced">Giảm bớt</button>
        <button type="button" data-act="choose" data-v="motion:full">Đầy đủ</button>
      </div>
      <div class="choice"><span>Cỡ chữ</span>
        <button type="button" data-act="choose" data-v="text:normal">Thường</button>
        <button type="button" data-act="choose" data-v="text:large">Lớn</button>
      </div>
      <div class="choice"><span>Dòng nước</span>
        <button type="button" data-act="gentle" data-v="off">Thường</button>
        <button type="button" data-act="gentle" data-v="on">Sông hiền</button>
      </div>
      <p id="gentleLine" class="privacy">Sông hiền chảy chậm hơn cho người mới chơi; ván của nó không lên bảng nào.</p>
      <button id="langBtn" type="button" data-act="lang"></button>
      <button id="remindBtn" type="button" data-act="remind" hidden></button>
      <button id="worldBtn" type="button" data-act="world">Bảng thế giới: tắt</button>
      <p id="privacyLine" class="privacy">Solvane không thu thập dữ liệu. Tiến độ chỉ lưu trên máy này.</p>
      <button id="privacyBtn" type="button" data-act="privacy" hidden>Chính sách quyền riêng tư</button>
      <button class="byMouse" type="button" data-act="full">Bật, tắt toàn màn hình</button>
    </section>`,
  back: 'came',
  shown() {
    const save = shell.save;
    shell.boards.settings();
    remindLabel();
    gentleShown();
    choicesShown();
    $('#music').value = save.music;
    $('#sfx').value = save.sfx;
    $('#langBtn').textContent = lang === 'en' ? 'Tiếng Việt' : 'English';
  },
};

export const acts = {
  choose(v) {
    const [k, value] = v.split(':');
    if (!record.CHOICES[k] || !record.CHOICES[k].includes(value)) return;
    shell.save[k] = value;
    store();
    present();
    choicesShown();
  },
  // The gentle river takes effect from the next game on.
  gentle(v) {
    shell.save.gentle = v === 'on';
    store();
    gentleShown();
  },
  lang() {
    shell.save.lang = lang === 'en' ? 'vi' : 'en';
    setLang(shell.save.lang);
    powers();
    store();
    show('settings');
  },
  // Turning reminders on is the shell's question to the player; its answer comes to `reminded`.
  remind() {
    if (shell.save.remind === true) reminded(false);
    else post({ remindAsk: true });
  },
  privacy() { post({ privacy: true }); },
};

export function choicesShown() {
  for (const b of document.querySelectorAll('[data-act="choose"]')) {
    const [k, value] = b.dataset.v.split(':');
    b.setAttribute('aria-pressed', shell.save[k] === value ? 'true' : 'false');
  }
}

// The gentle river's row: not a presentation choice, since it changes the rules of a game.
export function gentleShown() {
  const on = shell.save.gentle === true;
  for (const b of document.querySelectorAll('[data-act="gentle"]')) b.setAttribute('aria-pressed', String((b.dataset.v === 'on') === on));
}

// The shell's answer about reminders (`on`: they are on now), from this button or the result's question.
export function reminded(on) {
  shell.save.remind = !!on;
  store();
  remindLabel();
  asked(on);
}

export function remindLabel() {
  $('#remindBtn').textContent = t(shell.save.remind === true ? 'Nhắc chơi: bật' : 'Nhắc chơi: tắt');
}

// Wires the volumes once, its markup set out, and keeps only the rows this shell can answer:
// reminders where the shell sends them, the privacy choices in an app on a phone.
export function wire() {
  const volume = (e) => {
    shell.save[e.target.id] = Number(e.target.value);
    shell.muted = false;
    shell.sound.setVolumes(shell.save.music, shell.save.sfx);
    store();
  };
  $('#music').addEventListener('input', volume);
  $('#sfx').addEventListener('input', volume);
  $('#remindBtn').hidden = !shell.canRemind;
  $('#privacyBtn').hidden = !(shell.native && shell.touch);
}
