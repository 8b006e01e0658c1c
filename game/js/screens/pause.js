// The pause screen: its restart button says whether restarting costs a life, and the paused
// level's scene is kept baked. Back (Escape, P, B, Start) is the board again. Its markup is
// index.html's pause section; it never changes the game.
import { t } from '../texts/i18n.js';
import { bakeAhead } from './modes.js';
import { $, shell } from './shell.js';

export const screen = {
  back: null,
  backBy: ['start'],
  shown() {
    const costs = !shell.run.endless && shell.run.lives > 1;
    $('#restartBtn').textContent = t(costs ? 'Chơi lại màn này (mất một lượt)' : 'Chơi lại màn này');
  },
  ahead() { bakeAhead(shell.run.index); },
};
