// The world board's talk for the page (`Boards`): the settings' world board button and
// privacy line, the quiet line of games waiting, what became of a finished game on its result
// screen and of a kept run on the screens that show it, the world's tables (a level's, the
// day's, a river's; each row can be watched), and publishing a workshop's river. Tells the
// world board screen and the daily screen when what the board says changed. Talks to the
// host's `World` and watches through the archive's `openText`, which checks a claim as a
// file's is checked; never writes a store itself. The world board's screens are world.js and
// market.js.
import { claimForm } from '../rules/claim.js';
import { num, t } from '../texts/i18n.js';
import { riverCode } from '../rules/rivers.js';
import { World } from '../stores/world.js';
import { stores } from '../stores/stores.js';
import { again as dailyAgain } from './daily.js';
import { el } from './dom.js';
import { says } from './world.js';

class Boards {
  // host: { screen(), world, archive }
  constructor(host) {
    this.host = host;
    this.world = host.world;
    this.$ = function (s) { return document.querySelector(s); };
    var self = this;
    stores.hear(globalThis, 'world', function (d) {
      if (!d.ok && d.cause !== 'stale') host.archive.note(t('Không lưu được bảng thế giới trên máy này.'));
    });
    this.acts = {
      worldWatch: function (id) { self.watch(id); },
    };
  }

  // At start: games left waiting are sent.
  start() {
    this.world.pump(1);
    this.changed();
  }

  // ------------------------------------------------------------------ the settings

  settings() {
    var w = this.world, p = w.player;
    this.$('#worldBtn').textContent = t(p ? 'Bảng thế giới: bật' : 'Bảng thế giới: tắt');
    this.$('#privacyLine').textContent = p
      ? t('Bảng thế giới đang bật: tên của bạn và các ván đã chơi xong được gửi tới {0}.', new URL(p.board).host)
      : t('Solvane không thu thập dữ liệu. Tiến độ chỉ lưu trên máy này.');
  }

  // ------------------------------------------------------------------ what became of games

  // "offline, N games waiting", only while the board does not answer.
  line() {
    var w = this.world, n = w.on ? w.waiting : 0;
    return w.offline && n ? t('Ngoại tuyến, {0} ván đang chờ gửi.', n) : '';
  }

  // What the board said of a game, as a line for where the game is shown.
  stateText(key) {
    var s = this.world.state(key);
    if (!s) return '';
    if (s.status === 'waiting' || s.status === 'pending') return t('Bảng thế giới: đang chờ gửi.');
    if (s.status === 'accepted') return s.rank ? t('Bảng thế giới đã nhận: hạng {0}.', num(s.rank)) : t('Bảng thế giới đã nhận.');
    return t('Bảng thế giới từ chối: {0}', t.apply(null, World.said(s.reason)));
  }

  // The line of a kept run: what the board said of it, or '' with boards off.
  runState(run) {
    return this.world.on ? this.stateText(World.keyOf(claimForm(run.claim))) : '';
  }

  result(run) {
    this.shownRun = run && this.world.on ? World.keyOf(claimForm(run.claim)) : null;
    this.resultLine();
  }

  resultLine() {
    var box = this.$('#resWorld');
    var text = this.shownRun ? this.stateText(this.shownRun) : '';
    box.textContent = text;
    box.hidden = !text;
  }

  // Whatever the world said changed: the lines that show it follow.
  changed() {
    var menu = this.$('#worldLine');
    menu.textContent = this.line();
    this.$('#marketBtn').hidden = !this.world.on;
    if (this.host.screen() === 'result') this.resultLine();
    if (this.host.screen() === 'world') says();
    if (this.host.screen() === 'settings') this.settings();
    // The daily screen writes itself again at its next tick, with what the board now says.
    if (this.host.screen() === 'daily') dailyAgain();
  }

  // ------------------------------------------------------------------ the world's tables

  // Fills `box` with `board`'s top ten and the rows around the player; each row can be watched.
  table(box, board, heading) {
    var w = this.world;
    box.textContent = '';
    box.hidden = !w.on;
    if (!w.on) return;
    box.append(el('h3', t(heading)));
    var state = el('p', t('Đang hỏi bảng…'), 'quiet');
    box.append(state);
    w.table(board).then(function (got) {
      state.textContent = got.rows.length ? t('{0} người chơi', got.total) : t('Chưa ai có ván trên bảng này.');
      var seen = {}, list = el('ol', undefined, 'world');
      function row(r) {
        if (seen[r.rank + r.name]) return;
        seen[r.rank + r.name] = true;
        var li = el('li', undefined, r.player === (w.player && w.player.id) ? 'me' : '');
        var won = el('span', r.won ? '✓' : '', 'won');
        if (r.won) { won.title = t('Qua màn'); won.setAttribute('aria-label', won.title); }
        li.append(el('span', num(r.rank) + '.'), el('span', r.name, 'who'), el('b', num(r.score)), won);
        var b = el('button', '▶', 'mini');
        b.type = 'button';
        b.dataset.act = 'worldWatch';
        b.dataset.v = r.claim;
        b.setAttribute('aria-label', t('Xem ván của {0}', r.name));
        b.title = b.getAttribute('aria-label');
        li.append(b);
        list.append(li);
      }
      got.rows.forEach(row);
      got.around.forEach(row);
      box.append(list);
    }, function () {
      state.textContent = t('Bảng thế giới không trả lời.');
    });
  }

  // The daily screen's world table for `date`.
  daily(date) { this.table(this.$('#dailyWorld'), 'daily/' + date, 'Bảng thế giới hôm nay'); }

  // The best-results screen: the world's best of level `i`, and the player's rank.
  best(i) { this.table(this.$('#bestWorld'), 'level/' + i, 'Bảng thế giới của màn này'); }

  // The rivers of others' screen: the world's table of the river whose code is `code`.
  river(code) { this.table(this.$('#marketBoard'), 'river/' + encodeURIComponent(code), 'Bảng thế giới của sông này'); }

  // ------------------------------------------------------------------ rivers of others

  // Publishes a river of the workshop: resolves to the text to show there.
  publish(river) {
    return this.world.publish(riverCode(river), river.name || t('Sông không tên')).then(function (r) {
      return r.ok ? t('Đã đăng lên bảng thế giới.') : t.apply(null, r.fault);
    });
  }

  watch(id) {
    var self = this;
    this.world.claim(id).then(function (text) { self.host.archive.openText(text); }, function () {
      self.host.archive.note(t('Bảng thế giới không trả lời.'));
    });
  }
}

export { Boards };
