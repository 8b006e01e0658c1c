// The settings screen: the presentation choices and the gentle river pressed or not, the
// volumes, the language button (named in the other language), reminders and the world board's
// line. Back goes where it was opened from. Its markup is index.html's settings section; it
// never starts a game, and the language, the reminders and the world board are the acts of
// the modes and the board's.
import { record } from '../stores/record.js';
import { lang, t } from '../texts/i18n.js';
import { present } from './layout.js';
import { $, shell, store } from './shell.js';

export const screen = {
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

export function remindLabel() {
  $('#remindBtn').textContent = t(shell.save.remind === true ? 'Nhắc chơi: bật' : 'Nhắc chơi: tắt');
}
