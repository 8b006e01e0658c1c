// The other window's notice: a newer window of the game has opened, or another window stored
// a newer record first; this one writes nothing more (stores.js) and says so. Its one button
// loads the page again, with the records as they now are, to play here; it has no way back.
// It never writes a store.
import { html } from './dom.js';
import { show } from './router.js';
import { $, shell } from './shell.js';

export const screen = {
  markup: html`
    <section class="screen panel small" data-screen="elsewhere">
      <h2>Solvane đang mở ở một cửa sổ khác</h2>
      <p>Cửa sổ này không lưu gì nữa, để hai cửa sổ không ghi đè tiến trình của nhau.</p>
      <p id="staleText" hidden>Cửa sổ kia đã lưu trước, nên thay đổi cuối ở cửa sổ này chưa được lưu.</p>
      <button class="main" type="button" data-act="here">Chơi ở cửa sổ này</button>
    </section>`,
};

export const acts = {
  here() { location.reload(); },
};

// Shown for good once the stores are held (`why` 'stale': this window's last change was refused).
export function elsewhere(why) {
  if (shell.archive.watching) shell.archive.leave();
  $('#staleText').hidden = why !== 'stale';
  show('elsewhere');
}
