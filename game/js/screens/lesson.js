// Solvane's first-level lesson: the prompt over the board that shows a new player how to aim
// and shoot, then how to swap, in the words of the hands the player is using (mouse, touch,
// keys or pad), and the steps it has reached. Owns the #lesson element. Reads the game's
// public state (its state and the boat) and the events the shell hands on; never calls the
// game, so a game plays and replays the same whether the lesson shows or not. Never touches
// the record: the shell asks whether the lesson is due and stores it done.
import { lang, t } from '../texts/i18n.js';
import { H, W } from '../rules/path.js';

// What each step says: a heading, a line by the hands in use, and a line on why.
var STEPS = {
  shoot: {
    head: 'Ngắm rồi bắn',
    by: {
      mouse: 'Rê chuột để ngắm, bấm chuột trái để bắn.',
      touch: 'Đặt ngón tay lên sông, rê để ngắm, nhấc lên để bắn.',
      keys: 'Nhấn ← → để ngắm, Space để bắn.',
      pad: 'Gạt cần để ngắm, nhấn A để bắn.',
    },
    why: 'Ba đèn cùng màu chạm nhau thì nổ.',
  },
  swap: {
    head: 'Đổi hai đèn',
    by: {
      mouse: 'Bấm chuột phải để đổi đèn đang cầm với đèn chờ.',
      touch: 'Chạm vào thuyền để đổi đèn đang cầm với đèn chờ.',
      keys: 'Nhấn X để đổi đèn đang cầm với đèn chờ.',
      pad: 'Nhấn B để đổi đèn đang cầm với đèn chờ.',
    },
    why: 'Chọn đèn hợp chỗ hơn để bắn trước.',
  },
};
// Board units from the boat's centre to the prompt's top edge.
var BELOW = 62;

export class Lesson {
  constructor(el) {
    this.el = el;
    this.head = el.querySelector('b');
    this.by = el.querySelector('span');
    this.why = el.querySelector('small');
    this.hands = 'mouse';
    this.due = false;     // the game on the board follows the lesson
    this.step = null;     // 'shoot' or 'swap' while a prompt waits, else null
    this.shot = false;    // the first step was done on this page, in an earlier game too
    this.shown = '';      // what the element shows now: '' or step and hands
  }

  // A game starts; it follows the lesson when `due`. The prompt waits for the game's "go".
  begin(due, game) {
    this.due = !!due;
    this.step = null;
    if (!this.due) return;
    var s = game.shooter;
    this.el.style.left = (100 * s.x) / W + '%';
    this.el.style.top = (100 * (s.y + BELOW)) / H + '%';
  }

  // The player asked to see it again: it starts from the first step.
  reset() { this.shot = false; }

  // The hands the player is using now: 'mouse', 'touch', 'keys' or 'pad'.
  use(hands) { this.hands = hands; }

  // An event of the game on the board. True when it finished the lesson.
  heard(type) {
    if (!this.due) return false;
    if (type === 'go') this.step = this.shot ? 'swap' : 'shoot';
    else if (type === 'fire' && this.step === 'shoot') { this.shot = true; this.step = 'swap'; }
    else if (type === 'swap' && this.step === 'swap') { this.due = false; this.step = null; return true; }
    return false;
  }

  // Every frame: shown while a step waits in play, the swap step only while the two
  // lanterns differ (a swap of two alike does nothing to see).
  frame(game, live) {
    var step = live && game.state === 'play' ? this.step : null;
    if (step === 'swap' && game.shooter.cur === game.shooter.next) step = null;
    this.render(step);
  }

  // The texts are written again when the step, the hands or the language change.
  render(step) {
    var now = step ? step + ':' + this.hands + ':' + lang : '';
    if (now === this.shown) return;
    this.shown = now;
    this.el.hidden = !step;
    if (!step) return;
    var row = STEPS[step];
    this.el.dataset.step = step;
    this.head.textContent = t(row.head);
    this.by.textContent = t(row.by[this.hands]);
    this.why.textContent = t(row.why);
  }
}
