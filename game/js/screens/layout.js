// The shell's screens and their layout: the presentation choices applied to the page, one
// screen shown at a time with its texts (the level grid, the powers' help), and the stage
// sized to the window with the board's margins. Never starts a game.
import { drawBall, drawPowerIcon, makeCanvas } from '../draw/art.js';
import { makeThumbnail } from '../draw/boat.js';
import { PER_NIGHT, level as levelAt } from '../rules/levels.js';
import { H, W } from '../rules/path.js';
import { POWERS } from '../rules/game.js';
import { record } from '../stores/record.js';
import { stores } from '../stores/stores.js';
import { about, lang, num, t } from '../texts/i18n.js';
import { bakeAhead, remindLabel } from './modes.js';
import { $, live, notice, root, shell, stage, upNext } from './shell.js';

// ------------------------------------------------------------------ presentation choices
const open = (i) => record.isOpen(shell.save, i);

// What the firefly still adds when the long aim guide is always on.
const AIM_LONG_TEXT = 'Đèn bay nhanh, đường ngắm vàng báo trước đèn cùng màu';

const POWER_TEXT = {
  slow: ['Nước lặng', 'Dòng sông chảy chậm lại'],
  back: ['Gió ngược', 'Đẩy cả dòng đèn lùi về'],
  aim: ['Đom đóm dẫn đường', 'Hiện đường ngắm, đèn bay nhanh'],
  bomb: ['Pháo hoa', 'Nổ lan sang các đèn xung quanh'],
};

export const calmSystem = window.matchMedia('(prefers-reduced-motion: reduce)');

// Hands the record's choices to the renderer and the page.
export function present() {
  const { save, view } = shell;
  const calm = save.motion === 'reduced' || (save.motion === 'system' && calmSystem.matches);
  view.setPalette(save.palette);
  view.aimLong = save.aim === 'long';
  view.calm = calm;
  root.classList.toggle('calm', calm);
  root.classList.toggle('bigtext', save.text === 'large');
  powers();
}

export function choicesShown() {
  for (const b of document.querySelectorAll('[data-act="choose"]')) {
    const [k, value] = b.dataset.v.split(':');
    b.setAttribute('aria-pressed', shell.save[k] === value ? 'true' : 'false');
  }
}

// ------------------------------------------------------------------ screens

export function show(name) {
  if (stores.held) name = 'elsewhere';
  const save = shell.save;
  const screen = shell.screen = name || null;
  for (const s of document.querySelectorAll('.screen')) s.hidden = s.dataset.screen !== screen;
  const on = live();
  $('#pauseBtn').hidden = !on;
  $('#fullBtn').hidden = !(shell.canFull && (on || screen === 'menu'));
  stage.classList.toggle('aiming', on);
  shell.sound.playing = on || shell.mode === 'watch';
  if (!on) shell.hud.mouse = null;
  if (screen === 'menu') {
    $('#continueBtn').textContent = save.unlocked > 1 ? t('Chơi tiếp màn {0}', upNext() + 1) : t('Chơi');
    $('#bestLine').textContent = save.high || save.endless
      ? t('Điểm cao nhất {0}. Vô tận {1}.', num(save.high), num(save.endless)) : '';
  } else if (screen === 'levels') {
    grid(shell.tab);
  } else if (screen === 'pause') {
    const costs = !shell.run.endless && shell.run.lives > 1;
    $('#restartBtn').textContent = t(costs ? 'Chơi lại màn này (mất một lượt)' : 'Chơi lại màn này');
  } else if (screen === 'settings') {
    shell.boards.settings();
    remindLabel();
    choicesShown();
    $('#music').value = save.music;
    $('#sfx').value = save.sfx;
    $('#langBtn').textContent = lang === 'en' ? 'Tiếng Việt' : 'English';
  }
  notice();
  if (screen === 'menu' || screen === 'levels') bakeAhead(upNext());
  else if (screen === 'pause') bakeAhead(shell.run.index);
  else if (screen === 'result') {
    const act = $('#resMain').dataset.act;
    if (act === 'next') bakeAhead(shell.run.index + 1);
    else if (act !== 'levels') bakeAhead(shell.run.index);
  }
  const main = screen && $(`[data-screen="${screen}"] .main`);
  if (main) main.focus({ preventScroll: true });
}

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
    b.append(makeThumbnail(level), `${i + 1}. ${t(level.name)}`, blurb, status);
    if (!open(i)) b.append(lockMark());
    const cell = document.createElement('div');
    cell.className = 'cell';
    cell.append(b, ...shell.archive.gridButtons(i));
    box.append(cell);
  }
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

export function powers() {
  const list = $('#powers');
  list.textContent = '';
  POWERS.forEach((kind, k) => {
    const c = makeCanvas(80, 80);
    const g = c.getContext('2d');
    g.scale(2, 2);
    drawBall(g, 20, 20, k, 0.6, 0, 0.9);
    drawPowerIcon(g, kind, 20, 20, 0);
    const text = document.createElement('div');
    const about = document.createElement('small');
    text.textContent = t(POWER_TEXT[kind][0]);
    about.textContent = t(kind === 'aim' && shell.save.aim === 'long' ? AIM_LONG_TEXT : POWER_TEXT[kind][1]);
    text.append(about);
    const item = document.createElement('li');
    item.append(c, text);
    list.append(item);
  });
}

// The stage is the board's shape, as large as the window allows; on a window of another
// shape the canvas reaches past it by margins (mx, my in board units) that the scene fills.
export function layout() {
  const ww = window.innerWidth, wh = window.innerHeight;
  shell.laidOut = ww + 'x' + wh;
  const w = Math.min(ww, wh * W / H);
  stage.style.width = w + 'px';
  stage.style.height = (w * H) / W + 'px';
  stage.style.fontSize = w / 80 + 'px';
  const compact = shell.touch && w / 80 < 12;
  root.classList.toggle('compact', compact);
  shell.view.small = compact;
  const px = w / W;
  let mx = 0, my = 0;
  if (ww > wh) {
    mx = Math.min(480, (ww / px - W) / 2);
    my = Math.min(260, (wh / px - H) / 2);
  }
  stage.style.setProperty('--mx', mx * px + 'px');
  stage.style.setProperty('--my', my * px + 'px');
  shell.view.resize(w, (window.devicePixelRatio || 1) * shell.pace.step.scale, mx, my);
  if (shell.screen === 'workshop') shell.workshop.draw();
}
