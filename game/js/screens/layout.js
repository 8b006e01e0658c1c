// The page's layout: the presentation choices applied to the page and the renderer, and the
// stage sized to the window with the board's margins. Never shows a screen nor starts a game.
import { BIG_TEXT } from '../draw/view.js';
import { H, W } from '../rules/path.js';
import { powers } from './help.js';
import { root, shell, stage } from './shell.js';

// ------------------------------------------------------------------ presentation choices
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
  view.big = save.text === 'large' ? BIG_TEXT : 1;
  if (shell.screen === 'workshop') shell.workshop.draw();
  powers();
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
