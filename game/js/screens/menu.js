// The menu screen: its markup, its play button that names the level up next, its line of the
// best scores, the maker's line, the acts of its buttons (a level, an endless run, the level
// grid, how to play, the settings, the workshop, the maker's site; the daily river and the
// rivers of others are their screens' owners'), and the scene of the level up next baked
// while it shows. Its help and settings acts serve the pause screen's buttons too. It never
// changes the record.
import { num, t } from '../texts/i18n.js';
import { html } from './dom.js';
import { attract, bakeAhead, openWorkshop, playAnew, playEndless } from './modes.js';
import { go, show } from './router.js';
import { $, MAKER, post, shell, upNext } from './shell.js';

export const screen = {
  markup: html`
    <section class="screen menu" data-screen="menu">
      <h1>Solvane</h1>
      <p class="sub" lang="en">Velmora</p>
      <p class="lede">Đèn lồng đang trôi về xoáy nước. Bắn ghép ba đèn cùng màu để giữ lại dòng sông.</p>
      <nav>
        <button id="continueBtn" class="main" type="button" data-act="continue">Chơi</button>
        <button type="button" data-act="levels">Chọn màn</button>
        <button type="button" data-act="daily">Sông hôm nay</button>
        <button type="button" data-act="endless">Vô tận</button>
        <button type="button" data-act="help">Cách chơi</button>
        <button type="button" data-act="settings">Cài đặt</button>
        <button type="button" data-act="workshop">Xưởng sông</button>
        <button id="marketBtn" type="button" data-act="market" hidden>Sông của mọi người</button>
      </nav>
      <p id="bestLine" class="best"></p>
      <p id="worldLine" class="quiet" role="status"></p>
      <button class="maker" type="button" data-act="site"><span id="makerName"></span><b id="makerHost"></b></button>
    </section>`,
  shown() {
    const save = shell.save;
    $('#continueBtn').textContent = save.unlocked > 1 ? t('Chơi tiếp màn {0}', upNext() + 1) : t('Chơi');
    $('#bestLine').textContent = save.high || save.endless
      ? t('Điểm cao nhất {0}. Vô tận {1}.', num(save.high), num(save.endless)) : '';
  },
  ahead() { bakeAhead(upNext()); },
};

export const acts = {
  continue() { playAnew(upNext()); },
  endless() { playEndless(); },
  // Also the result's main button after the last level: a game left for the grid ends.
  levels() { if (shell.mode === 'play') attract(); show('levels'); },
  help() { go('help'); },
  settings() { go('settings'); },
  workshop() { openWorkshop(); },
  site() {
    if (shell.native) post({ site: true });
    else window.open(MAKER.site, '_blank', 'noopener');
  },
};

// Writes the maker's line once, its markup set out.
export function wire() {
  $('#makerName').textContent = MAKER.name;
  $('#makerHost').textContent = new URL(MAKER.site).host;
}
