// The level grid screen: its markup, a night's ten levels, each with its picture, name, blurb,
// best and medal (and a padlock while locked), the night tabs, the acts of the tabs and of the
// level buttons (which start a level through the modes), and the scene of the level up next
// baked while it shows. Back goes to the menu. It never changes the record.
import { makeThumbnail } from '../draw/boat.js';
import { PER_NIGHT, level as levelAt } from '../rules/levels.js';
import { levelMedal } from '../stores/ending.js';
import { record } from '../stores/record.js';
import { about, num, t } from '../texts/i18n.js';
import { html } from './dom.js';
import { bakeAhead, playAnew } from './modes.js';
import { $, shell, upNext } from './shell.js';

// The words of a medal, by its name in MEDALS.
const MEDAL_TEXT = { gold: 'Vàng', silver: 'Bạc', bronze: 'Đồng' };
const MEDAL_ABOUT = { gold: 'Huy chương vàng', silver: 'Huy chương bạc', bronze: 'Huy chương đồng' };

const open = (i) => record.isOpen(shell.save, i);

export const screen = {
  markup: html`
    <section class="screen panel wide" data-screen="levels">
      <header>
        <h2>Chọn màn</h2>
        <div class="tabs" role="tablist">
          <button type="button" role="tab" data-act="tab" data-v="0" aria-selected="true">Đêm một</button>
          <button type="button" role="tab" data-act="tab" data-v="1" aria-selected="false">Đêm hai</button>
          <button type="button" role="tab" data-act="tab" data-v="2" aria-selected="false">Đêm ba</button>
          <button type="button" role="tab" data-act="tab" data-v="3" aria-selected="false">Đêm bốn</button>
        </div>
        <button type="button" data-act="openFile">Mở tệp ván chơi</button>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <div id="grid"></div>
    </section>`,
  back: 'menu',
  shown() { grid(shell.tab); },
  ahead() { bakeAhead(upNext()); },
};

export const acts = {
  tab(v) { grid(Number(v)); },
  level(v) { playAnew(Number(v)); },
};

export function grid(n) {
  shell.tab = n;
  for (const b of document.querySelectorAll('.tabs [data-act="tab"]')) {
    b.setAttribute('aria-selected', Number(b.dataset.v) === n ? 'true' : 'false');
  }
  const box = $('#grid');
  box.textContent = '';
  for (let i = PER_NIGHT * n; i < PER_NIGHT * (n + 1); i++) {
    const level = levelAt(i);
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.act = 'level';
    b.dataset.v = String(i);
    b.disabled = !open(i);
    const blurb = document.createElement('i');
    blurb.textContent = about(i);
    const status = document.createElement('small');
    status.textContent = !open(i) ? t('Chưa mở')
      : record.hasBest(shell.save, i) ? t('Cao nhất {0}', num(shell.save.best[i])) : t('Chưa qua');
    const medal = open(i) && levelMedal(shell.save, i);
    if (medal) status.append(' ', medalMark(medal, true));
    b.append(makeThumbnail(level), `${i + 1}. ${t(level.name)}`, blurb, status);
    if (!open(i)) b.append(lockMark());
    const cell = document.createElement('div');
    cell.className = 'cell';
    cell.append(b, ...shell.archive.gridButtons(i));
    box.append(cell);
  }
}

// A medal in its colour and in words, the short word where room is scarce (the level grid).
export function medalMark(medal, short) {
  const m = document.createElement('b');
  m.className = 'medal';
  m.dataset.medal = medal;
  m.textContent = t((short ? MEDAL_TEXT : MEDAL_ABOUT)[medal]);
  m.title = t(MEDAL_ABOUT[medal]);
  return m;
}

// A padlock over a locked level's picture, so the state does not rest on faded colour alone.
function lockMark() {
  const NS = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', 'lock');
  svg.setAttribute('aria-hidden', 'true');
  const shape = document.createElementNS(NS, 'path');
  shape.setAttribute('d', 'M7 10V7a5 5 0 0 1 10 0v3M5 10h14v11H5zM12 14v3');
  svg.append(shape);
  return svg;
}

// Wires the grid once, its markup set out: a level button hovered or focused has its scene
// baked ahead, so that pressing it starts at once.
export function wire() {
  const hover = (e) => {
    const b = e.target.closest('#grid button');
    if (b && !b.disabled) bakeAhead(Number(b.dataset.v));
  };
  $('#grid').addEventListener('pointerover', hover);
  $('#grid').addEventListener('focusin', hover);
}
