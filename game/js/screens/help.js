// The help screen: how to play, the four powers drawn with their words (which follow the aim
// guide's choice), and the lesson's button, which says when the lesson will show. Back goes
// where it was opened from. Its markup is index.html's help section; it never starts a game.
import { drawBall, drawPowerIcon, makeCanvas } from '../draw/art.js';
import { POWERS } from '../rules/game.js';
import { record } from '../stores/record.js';
import { t } from '../texts/i18n.js';
import { $, shell, store } from './shell.js';

// What the firefly still adds when the long aim guide is always on.
const AIM_LONG_TEXT = 'Đèn bay nhanh, đường ngắm vàng báo trước đèn cùng màu';

const POWER_TEXT = {
  slow: ['Nước lặng', 'Dòng sông chảy chậm lại'],
  back: ['Gió ngược', 'Đẩy cả dòng đèn lùi về'],
  aim: ['Đom đóm dẫn đường', 'Hiện đường ngắm, đèn bay nhanh'],
  bomb: ['Pháo hoa', 'Nổ lan sang các đèn xung quanh'],
};

export const screen = {
  back: 'came',
  shown() { lessonLabel(); },
};

export const acts = {
  lessonAgain() {
    shell.save.lesson = false;
    shell.lesson.reset();
    store();
    lessonLabel();
  },
};

export function powers() {
  const list = $('#powers');
  list.textContent = '';
  POWERS.forEach((kind, k) => {
    const c = makeCanvas(80, 80);
    const g = c.getContext('2d');
    g.scale(2, 2);
    drawBall(g, 20, 20, k, 0.6, 0, 0.9);
    drawPowerIcon(g, kind, 20, 20, 0);
    const text = document.createElement('div');
    const about = document.createElement('small');
    text.textContent = t(POWER_TEXT[kind][0]);
    about.textContent = t(kind === 'aim' && shell.save.aim === 'long' ? AIM_LONG_TEXT : POWER_TEXT[kind][1]);
    text.append(about);
    const item = document.createElement('li');
    item.append(c, text);
    list.append(item);
  });
}

// While the lesson is due the button has nothing to do, and says when it will show.
export function lessonLabel() {
  const due = record.lessonDue(shell.save), b = $('#lessonBtn');
  b.disabled = due;
  b.textContent = t(due ? 'Hướng dẫn sẽ hiện ở màn 1' : 'Xem lại hướng dẫn ở màn 1');
}
