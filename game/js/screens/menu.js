// The menu screen: its play button names the level up next, its line the best scores, and
// the scene of that level is baked while it shows. Its markup is index.html's menu section;
// it never starts a game (its buttons' acts are the modes').
import { num, t } from '../texts/i18n.js';
import { bakeAhead } from './modes.js';
import { $, shell, upNext } from './shell.js';

export const screen = {
  shown() {
    const save = shell.save;
    $('#continueBtn').textContent = save.unlocked > 1 ? t('Chơi tiếp màn {0}', upNext() + 1) : t('Chơi');
    $('#bestLine').textContent = save.high || save.endless
      ? t('Điểm cao nhất {0}. Vô tận {1}.', num(save.high), num(save.endless)) : '';
  },
  ahead() { bakeAhead(upNext()); },
};
