// The pause screen: its markup, its restart button that says whether restarting costs a life,
// the acts of its buttons (resume, restart, and the way home, which the result screen's
// button takes too; how to play and the settings are the menu's acts), and the paused
// level's scene kept baked. Back (Escape, P, B, Start) is the board again. It never changes
// the game itself.
import { t } from '../texts/i18n.js';
import { acts as table, attract, bakeAhead, openWorkshop, replay } from './modes.js';
import { html } from './dom.js';
import { show } from './router.js';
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

export const acts = {
  resume() { show(null); },
  restart() {
    const run = shell.run;
    if (run.daily) { shell.archive.playDaily(); return; }
    if (!run.endless) run.lives = Math.max(1, run.lives - 1);
    replay();
  },
  // A river of others goes back to their list, a drawn river to its workshop.
  quit() {
    if (shell.run && shell.run.market) { attract(); table.market(); }
    else if (shell.run && shell.run.river) openWorkshop();
    else { attract(); show('menu'); }
  },
};
