// The pause screen: its markup, its restart button that says whether restarting costs a life,
// and the paused level's scene kept baked. Back (Escape, P, B, Start) is the board again. It
// never changes the game.
import { t } from '../texts/i18n.js';
import { bakeAhead } from './modes.js';
import { html } from './dom.js';
import { $, shell } from './shell.js';

export const screen = {
  markup: html`
    <section class="screen panel small" data-screen="pause">
      <h2>Tạm dừng</h2>
      <button class="main" type="button" data-act="resume">Chơi tiếp</button>
      <button id="restartBtn" type="button" data-act="restart">Chơi lại màn này</button>
      <button type="button" data-act="help">Cách chơi</button>
      <button type="button" data-act="settings">Cài đặt</button>
      <button type="button" data-act="quit">Về màn hình chính</button>
    </section>`,
  back: null,
  backBy: ['start'],
  shown() {
    const costs = !shell.run.endless && shell.run.lives > 1;
    $('#restartBtn').textContent = t(costs ? 'Chơi lại màn này (mất một lượt)' : 'Chơi lại màn này');
  },
  ahead() { bakeAhead(shell.run.index); },
};
