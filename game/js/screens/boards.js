// The world board's screens (`Boards`): the settings' world board screen (turn on with a
// name, turn off, "Forget me on this board"), the quiet line of games waiting, what became of
// a finished game on its result screen, the world's table beside the daily river's, the
// world's best and the player's rank on the best-results screen, and any row watched. Talks
// to the host's `World` and watches through the archive's `openText`, which checks a claim as
// a file's is checked; never writes a store itself.
import { claimForm } from '../rules/claim.js';
import { num, t } from '../texts/i18n.js';
import { riverCode, riverFromCode, riverLevel } from '../rules/rivers.js';
import { World } from '../stores/world.js';
import { stores } from '../stores/stores.js';
import { el } from './dom.js';

class Boards {
  // host: { show(name), screen(), world, archive }
  constructor(host) {
    this.host = host;
    this.world = host.world;
    this.$ = function (s) { return document.querySelector(s); };
    this.busy = false;
    var self = this;
    // Its screens' records for the router: their ways back.
    this.screens = { world: { back: 'settings' }, market: { back: 'menu' } };
    stores.hear(globalThis, 'world', function (d) {
      if (!d.ok && d.cause !== 'stale') host.archive.note(t('Không lưu được bảng thế giới trên máy này.'));
    });
    this.acts = {
      world: function () { self.showWorld(); },
      worldJoin: function () { self.join(); },
      worldOff: function () { self.world.off(); self.showWorld(); },
      worldForget: function () { self.forget(); },
      worldWatch: function (id) { self.watch(id); },
      market: function () { self.market(self.sort || 'new'); },
      marketSort: function (v) { self.market(v); },
      marketPlay: function (code) { self.playCode(code); },
      marketVote: function (code) { self.vote(code); },
      marketBoard: function (code) {
        [].forEach.call(self.$('#marketList').children, function (li) { li.classList.toggle('on', li.dataset.code === code); });
        self.table(self.$('#marketBoard'), 'river/' + encodeURIComponent(code), 'Bảng thế giới của sông này');
      },
    };
  }

  // At start: a join that had to load the page again (for the launcher to let it reach the
  // board) goes on; games left waiting are sent.
  start() {
    var w = this.world;
    if (w.joining) {
      this.$('#worldName').value = w.joining;
      this.$('#worldAddress').value = w.s.address || '';
      this.showWorld();
      this.join();
    }
    w.pump(1);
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

  showWorld() {
    var $ = this.$, w = this.world, p = w.player, fixed = w.fixed();
    $('#worldFault').textContent = '';
    $('#worldJoin').hidden = !!p;
    $('#worldOn').hidden = !p;
    $('#worldAddressRow').hidden = !!fixed;
    if (!fixed && !$('#worldAddress').value) $('#worldAddress').value = w.s.address || '';
    this.says();
    this.host.show('world');
    var self = this;
    // A page served by a board itself offers its own origin.
    if (!p && !fixed && !$('#worldAddress').value) {
      w.own().then(function (base) { if (base && !$('#worldAddress').value) $('#worldAddress').value = base; });
    }
    if (!p) $('#worldName').focus({ preventScroll: true });
  }

  // The world screen's state line.
  says() {
    var w = this.world, p = w.player, base = w.base();
    var text = p ? t('Bạn là {0} trên {1}.', p.name, new URL(p.board).host)
      : base ? t('Bảng thế giới đang tắt. Bảng: {0}.', new URL(base).host) : t('Bảng thế giới đang tắt.');
    var waiting = this.line();
    this.$('#worldState').textContent = text + (waiting ? ' ' + waiting : '');
  }

  join() {
    if (this.busy) return;
    var $ = this.$, self = this, name = $('#worldName').value.trim();
    if (!name) { $('#worldFault').textContent = t('Hãy nhập một tên.'); return; }
    this.busy = true;
    $('#worldFault').textContent = t('Đang hỏi bảng…');
    this.world.join(name, $('#worldAddress').value.trim()).then(function (r) {
      self.busy = false;
      if (r.reload) { self.reloadWhenStored(); return; }
      if (r.fault) { $('#worldFault').textContent = t.apply(null, r.fault); return; }
      self.showWorld();
    });
  }

  // The launcher lets the page reach a newly chosen board from its next load on: once the
  // address is stored, the page loads again and the join goes on (start).
  reloadWhenStored() {
    var stop = stores.hear(globalThis, 'world', function (d) {
      stop();
      if (d.ok) globalThis.location.reload();
    });
  }

  forget() {
    if (this.busy) return;
    var $ = this.$, self = this;
    this.busy = true;
    $('#worldFault').textContent = t('Đang hỏi bảng…');
    this.world.forget().then(function (done) {
      self.busy = false;
      if (!done) { $('#worldFault').textContent = t('Bảng không trả lời. Hãy thử lại sau.'); return; }
      self.showWorld();
      $('#worldFault').textContent = t('Bảng và máy này đã quên bạn.');
    });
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
    if (this.host.screen() === 'world') this.says();
    if (this.host.screen() === 'settings') this.settings();
    // The daily screen writes itself again at its next tick, with what the board now says.
    if (this.host.screen() === 'daily') this.host.archive.dailyShown = null;
  }

  // ------------------------------------------------------------------ the world's tables

  // Fills `box` with `board`'s top ten and the rows around the player; each row can be watched.
  table(box, board, heading) {
    var w = this.world, self = this;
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
      return got;
    }, function () {
      state.textContent = t('Bảng thế giới không trả lời.');
    }).then(function (got) { if (got && self.onTable) self.onTable(board, got); });
  }

  // The daily screen's world table for `date`.
  daily(date) { this.table(this.$('#dailyWorld'), 'daily/' + date, 'Bảng thế giới hôm nay'); }

  // The best-results screen: the world's best of level `i`, and the player's rank.
  best(i) { this.table(this.$('#bestWorld'), 'level/' + i, 'Bảng thế giới của màn này'); }

  // ------------------------------------------------------------------ rivers of others

  market(sort) {
    var $ = this.$, self = this;
    this.sort = sort === 'top' ? 'top' : 'new';
    this.host.leave();
    document.querySelectorAll('[data-act="marketSort"]').forEach(function (b) {
      b.setAttribute('aria-selected', b.dataset.v === self.sort ? 'true' : 'false');
    });
    $('#marketBoard').hidden = true;
    this.host.show('market');
    if (!this.world.on) { $('#marketState').textContent = t('Bảng thế giới đang tắt.'); return; }
    $('#marketState').textContent = t('Đang hỏi bảng…');
    this.world.rivers(this.sort).then(function (list) { self.rivers(list); }, function () {
      $('#marketState').textContent = t('Bảng thế giới không trả lời.');
    });
  }

  rivers(list) {
    var $ = this.$, box = $('#marketList');
    box.textContent = '';
    $('#marketState').textContent = list.length ? '' : t('Chưa có sông nào được đăng.');
    list.forEach(function (r) {
      var li = el('li');
      // A river's name and its author's are their own texts, shown as written.
      var info = el('div', undefined, 'info'), counts = el('span', undefined, 'n');
      counts.append(el('span', t('{0} lượt chơi', r.plays)), ' · ',
        el('span', t('{0} bình chọn', r.votes), 'votes'));
      info.append(el('b', r.name || t('Sông không tên')), el('span', r.author ? t('của {0}', r.author) : '', 'by'), counts);
      li.append(info);
      [['Chơi', 'marketPlay'], ['Bình chọn', 'marketVote'], ['Bảng', 'marketBoard']].forEach(function (b) {
        var btn = el('button', t(b[0]), b[1] === 'marketPlay' ? 'main' : '');
        btn.type = 'button';
        btn.dataset.act = b[1];
        btn.dataset.v = r.code;
        li.append(btn);
      });
      li.dataset.code = r.code;
      box.append(li);
    });
  }

  playCode(code) {
    var got = riverFromCode(code);
    if (got.error) return;
    this.host.playRiver(riverLevel(got.river));
  }

  vote(code) {
    var $ = this.$;
    this.world.vote(code).then(function (r) {
      var li = [].find.call($('#marketList').children, function (x) { return x.dataset.code === code; });
      if (li) li.querySelector('.votes').textContent = t('{0} bình chọn', r.votes);
      $('#marketState').textContent = t('Đã bình chọn.');
    }, function () { $('#marketState').textContent = t('Bảng thế giới không trả lời.'); });
  }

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
