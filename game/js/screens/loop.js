// The shell's frame loop: one frame a display frame, the rules stepped at their fixed rate on
// the time since the last, the lesson's prompt kept to the game, the watched run or the game
// drawn, and the quality step applied. Never writes the record nor shows a screen itself.
import { DT } from '../rules/game.js';
import { stores } from '../stores/stores.js';
import { padInput } from './input.js';
import { layout } from './layout.js';
import { attract, finish } from './modes.js';
import { live, shell } from './shell.js';
import { controls as watchControls } from './watch.js';

// ------------------------------------------------------------------ frame loop

function turn() {
  if (!shell.keys.size || !live()) return;
  shell.game.shooter.angle += (shell.keys.has('arrowright') ? 2.1 : -2.1) * DT;
}

export function tick(now) {
  if (shell.pace.frame(now - shell.last, live())) quality();
  const dt = Math.min(0.05, (now - shell.last) / 1000);
  shell.last = now;
  if (window.innerWidth + 'x' + window.innerHeight !== shell.laidOut) layout();
  shell.pad.poll(dt);
  padInput();
  shell.lesson.frame(shell.game, live());
  // Held for a newer window: the board stands still under the screen that says so, and
  // leaves the machine to the window in play.
  if (stores.held) { requestAnimationFrame(tick); return; }
  const { mode, screen } = shell;
  // A replay being watched steps itself and takes the board; the game behind it waits.
  const watch = shell.archive.watching;
  if (watch) {
    watch.frame(dt);
    watchControls();
  }
  const running = !watch && (mode === 'attract' || !screen) && !shell.view.waiting;
  if (running) {
    shell.acc += dt;
    while (shell.acc >= DT) {
      turn();
      if (shell.bot) shell.bot.update(DT);
      shell.game.update(DT);
      shell.acc -= DT;
    }
    const g = shell.game;
    if (mode === 'attract' && (g.state === 'won' || (g.state === 'lost' && g.chains.every((c) => !c.balls.length)))) {
      attract();
    }
    if (shell.after) {
      shell.after -= dt;
      if (shell.after <= 0) { shell.after = 0; finish(); }
    }
  }
  const { view, sound } = shell;
  const w = view.weather, shown = watch ? watch.game : shell.game;
  sound.rain(live() || watch ? w.wet * (w.storm ? 1 : 0.65) : 0);
  sound.danger = shell.mode === 'play' || watch ? shown.danger : 0;
  view.draw(shown, watch || running || shell.screen === 'result' ? dt : 0,
    watch ? watch.hud : shell.mode === 'play' ? shell.hud : null);
  if (shell.screen) view.ahead(6);
  requestAnimationFrame(tick);
}

// The quality step's rung, applied: canvas resolution, light maps, rain and fog.
function quality() {
  const q = shell.pace.step;
  shell.view.light.haloFine = q.halo;
  shell.view.light.liveFine = q.live;
  shell.view.weather.share = q.share;
  layout();
}
