// The rivers of others, from the world board: the newest or the most voted, each with its
// name, its author, its plays and votes, and buttons to play it, vote for it and open its
// world table. Back goes to the menu. Talks to the board only through the shell's `World`
// and fills the river's table through the boards; never writes a store, and starts a river
// only through the modes' `playRiver`.
import { riverFromCode, riverLevel } from '../rules/rivers.js';
import { t } from '../texts/i18n.js';
import { el, html } from './dom.js';
import { attract, playRiver } from './modes.js';
import { show } from './router.js';
import { $, shell } from './shell.js';

// The order asked for last, kept for the next visit.
let sort = 'new';

export const screen = {
  markup: html`
    <section class="screen panel small runs" data-screen="market">
      <header>
        <h2>Sông của mọi người</h2>
        <div class="tabs" role="tablist">
          <button type="button" role="tab" data-act="marketSort" data-v="new" aria-selected="true">Mới nhất</button>
          <button type="button" role="tab" data-act="marketSort" data-v="top" aria-selected="false">Nhiều bình chọn nhất</button>
        </div>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <p id="marketState" class="quiet" role="status"></p>
      <ol id="marketList" class="market"></ol>
      <div id="marketBoard" class="worldTable" hidden></div>
    </section>`,
  back: 'menu',
};

export const acts = {
  market() { open(sort); },
  marketSort(v) { open(v); },
  marketPlay(code) { play(code); },
  marketVote(code) { vote(code); },
  marketBoard(code) {
    for (const li of $('#marketList').children) li.classList.toggle('on', li.dataset.code === code);
    shell.boards.river(code);
  },
};

// Asked of the board whenever it is opened (its way back from watching a row keeps what
// was shown); a river's game left for it ends.
function open(order) {
  sort = order === 'top' ? 'top' : 'new';
  if (shell.mode === 'play') attract();
  for (const b of document.querySelectorAll('[data-act="marketSort"]')) {
    b.setAttribute('aria-selected', b.dataset.v === sort ? 'true' : 'false');
  }
  const state = $('#marketState');
  $('#marketBoard').hidden = true;
  show('market');
  if (!shell.world.on) { state.textContent = t('Bảng thế giới đang tắt.'); return; }
  state.textContent = t('Đang hỏi bảng…');
  shell.world.rivers(sort).then(list, () => { state.textContent = t('Bảng thế giới không trả lời.'); });
}

function list(rivers) {
  const box = $('#marketList');
  box.textContent = '';
  $('#marketState').textContent = rivers.length ? '' : t('Chưa có sông nào được đăng.');
  for (const r of rivers) {
    const li = el('li');
    // A river's name and its author's are their own texts, shown as written.
    const info = el('div', undefined, 'info'), counts = el('span', undefined, 'n');
    counts.append(el('span', t('{0} lượt chơi', r.plays)), ' · ', el('span', t('{0} bình chọn', r.votes), 'votes'));
    info.append(el('b', r.name || t('Sông không tên')), el('span', r.author ? t('của {0}', r.author) : '', 'by'), counts);
    li.append(info);
    for (const [label, act] of [['Chơi', 'marketPlay'], ['Bình chọn', 'marketVote'], ['Bảng', 'marketBoard']]) {
      const b = el('button', t(label), act === 'marketPlay' ? 'main' : '');
      b.type = 'button';
      b.dataset.act = act;
      b.dataset.v = r.code;
      li.append(b);
    }
    li.dataset.code = r.code;
    box.append(li);
  }
}

function play(code) {
  const got = riverFromCode(code);
  if (!got.error) playRiver(riverLevel(got.river), undefined, true);
}

function vote(code) {
  const state = $('#marketState');
  shell.world.vote(code).then((r) => {
    const li = [...$('#marketList').children].find((x) => x.dataset.code === code);
    if (li) li.querySelector('.votes').textContent = t('{0} bình chọn', r.votes);
    state.textContent = t('Đã bình chọn.');
  }, () => { state.textContent = t('Bảng thế giới không trả lời.'); });
}
