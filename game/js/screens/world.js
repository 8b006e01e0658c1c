// The world board screen, opened from the settings: its state line (who the player is on
// which board, or that boards are off, and games waiting), the form that turns boards on with
// a name (and an address, unless the launcher fixed the board), the buttons that turn them off
// and ask the board to forget the player, and the board's answers. Back goes to the settings.
// Talks to the board only through the shell's `World`; never writes a store itself.
import { stores } from '../stores/stores.js';
import { t } from '../texts/i18n.js';
import { html } from './dom.js';
import { show } from './router.js';
import { $, shell } from './shell.js';

// A question to the board is in flight: the buttons wait for its answer.
let busy = false;

export const screen = {
  markup: html`
    <section class="screen panel small" data-screen="world">
      <header>
        <h2>Bảng thế giới</h2>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <p id="worldState" class="lead" role="status"></p>
      <div id="worldJoin">
        <p class="what">Khi bật, Solvane gửi tới bảng tên của bạn và các ván đã chơi xong (màn hay sông, hạt giống, trời, các lượt bắn), không gửi gì khác.</p>
        <label id="worldAddressRow">Địa chỉ bảng <input id="worldAddress" type="url" spellcheck="false" autocomplete="off" placeholder="https://" data-enter="worldJoin"></label>
        <label>Tên trên bảng <input id="worldName" type="text" spellcheck="false" autocomplete="nickname" data-enter="worldJoin"></label>
        <button class="main" type="button" data-act="worldJoin">Bật bảng thế giới</button>
      </div>
      <div id="worldOn" hidden>
        <button class="main" type="button" data-act="worldOff">Tắt bảng thế giới</button>
        <button type="button" data-act="worldForget">Quên tôi trên bảng này</button>
      </div>
      <p id="worldFault" class="fault" role="alert"></p>
    </section>`,
  back: 'settings',
};

export const acts = {
  world() { open(); },
  worldJoin() { join(); },
  worldOff() { shell.world.off(); open(); },
  worldForget() { forget(); },
};

// At start: a join that had to load the page again (for the launcher to let it reach the
// board) goes on.
export function rejoin() {
  const w = shell.world;
  if (!w.joining) return;
  $('#worldName').value = w.joining;
  $('#worldAddress').value = w.s.address || '';
  open();
  join();
}

// Written whenever it is opened (and its state line whenever the world changes), the name
// box focused while boards are off.
function open() {
  const w = shell.world, p = w.player, fixed = w.fixed(), address = $('#worldAddress');
  $('#worldFault').textContent = '';
  $('#worldJoin').hidden = !!p;
  $('#worldOn').hidden = !p;
  $('#worldAddressRow').hidden = !!fixed;
  if (!fixed && !address.value) address.value = w.s.address || '';
  says();
  show('world');
  // A page served by a board itself offers its own origin.
  if (!p && !fixed && !address.value) {
    w.own().then((base) => { if (base && !address.value) address.value = base; });
  }
  if (!p) $('#worldName').focus({ preventScroll: true });
}

// The state line.
export function says() {
  const w = shell.world, p = w.player, base = w.base();
  const text = p ? t('Bạn là {0} trên {1}.', p.name, new URL(p.board).host)
    : base ? t('Bảng thế giới đang tắt. Bảng: {0}.', new URL(base).host) : t('Bảng thế giới đang tắt.');
  const waiting = shell.boards.line();
  $('#worldState').textContent = text + (waiting ? ` ${waiting}` : '');
}

function join() {
  if (busy) return;
  const fault = $('#worldFault'), name = $('#worldName').value.trim();
  if (!name) { fault.textContent = t('Hãy nhập một tên.'); return; }
  busy = true;
  fault.textContent = t('Đang hỏi bảng…');
  shell.world.join(name, $('#worldAddress').value.trim()).then((r) => {
    busy = false;
    if (r.reload) { reloadWhenStored(); return; }
    if (r.fault) { fault.textContent = t(...r.fault); return; }
    open();
  });
}

// The launcher lets the page reach a newly chosen board from its next load on: once the
// address is stored, the page loads again and the join goes on (rejoin).
function reloadWhenStored() {
  const stop = stores.hear(globalThis, 'world', (d) => {
    stop();
    if (d.ok) globalThis.location.reload();
  });
}

function forget() {
  if (busy) return;
  const fault = $('#worldFault');
  busy = true;
  fault.textContent = t('Đang hỏi bảng…');
  shell.world.forget().then((done) => {
    busy = false;
    if (!done) { fault.textContent = t('Bảng không trả lời. Hãy thử lại sau.'); return; }
    open();
    fault.textContent = t('Bảng và máy này đã quên bạn.');
  });
}
