// The help screen: its markup, how to play, the four powers drawn with their words (which
// follow the aim guide's choice), and the lesson's button, which says when the lesson will
// show, and its act. Back goes where it was opened from (the menu's act opens it). It never
// starts a game.
import { drawBall, drawPowerIcon, makeCanvas } from '../draw/art.js';
import { POWERS } from '../rules/game.js';
import { record } from '../stores/record.js';
import { t } from '../texts/i18n.js';
import { html } from './dom.js';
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
  markup: html`
    <section class="screen panel" data-screen="help">
      <header>
        <h2>Cách chơi</h2>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <div class="cols">
        <div>
          <h3>Luật</h3>
          <p>Ghép từ ba đèn cùng màu để chúng nổ. Làm đầy ống tre phía trên thì nguồn đèn cạn; dọn nốt số còn lại là qua màn.</p>
          <p>Hai đầu khe hở cùng màu sẽ hút nhau và có thể nổ tiếp. Bắn xuyên qua khe hở hoặc trúng hoa sen được thêm điểm.</p>
          <p>Đèn chui dưới cầu tre thì không bắn trúng được.</p>
          <p>Mưa làm nước chảy nhanh. Gió lớn lúc cuốn đèn trôi vội, lúc giật cả dòng lùi lại.</p>
        </div>
        <div>
          <h3>Điều khiển</h3>
          <dl class="byTouch">
            <dt>Đặt ngón tay, rê</dt><dd>ngắm</dd>
            <dt>Nhấc ngón tay</dt><dd>bắn</dd>
            <dt>Chạm vào thuyền</dt><dd>đổi hai đèn</dd>
            <dt>Rê về thuyền rồi nhấc</dt><dd>thôi không bắn</dd>
          </dl>
          <dl class="byMouse">
            <dt>Chuột</dt><dd>ngắm</dd>
            <dt>Bấm trái, Space</dt><dd>bắn</dd>
            <dt>Bấm phải, X</dt><dd>đổi hai đèn</dd>
            <dt>← →</dt><dd>xoay bằng phím</dd>
            <dt>P, Esc</dt><dd>tạm dừng</dd>
            <dt>F</dt><dd>toàn màn hình</dd>
            <dt>M</dt><dd>tắt, bật tiếng</dd>
          </dl>
          <dl class="byPad">
            <dt>Cần trái hoặc phải</dt><dd>ngắm</dd>
            <dt>A, cò phải</dt><dd>bắn</dd>
            <dt>B, nút vai</dt><dd>đổi hai đèn</dd>
            <dt>Start</dt><dd>tạm dừng, chơi tiếp</dd>
            <dt>Phím hướng, A, B</dt><dd>đi qua các màn hình</dd>
          </dl>
          <button id="lessonBtn" type="button" data-act="lessonAgain">Xem lại hướng dẫn ở màn 1</button>
        </div>
        <div>
          <h3>Đèn phép</h3>
          <ul id="powers"></ul>
        </div>
      </div>
    </section>`,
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
