// The shell's input: the pointer aiming and firing on the board, the keys (in play and on the
// screens) and the gamepad, which moves a focus between a screen's buttons. Calls the game only
// through aiming, firing and swapping, and the screens through `show` and the acts.
import { H, W, dai } from '../rules/path.js';
import { stores } from '../stores/stores.js';
import { show } from './layout.js';
import { acts, bakeAhead, fullscreen, pause, workshopHost } from './modes.js';
import { $, cv, live, root, shell, store } from './shell.js';

// ------------------------------------------------------------------ input

function boardPoint(e) {
  const r = cv.getBoundingClientRect();
  const { mx, my } = shell.view;
  return {
    x: ((e.clientX - r.left) / r.width) * (W + 2 * mx) - mx,
    y: ((e.clientY - r.top) / r.height) * (H + 2 * my) - my,
  };
}

const nearBoat = (p) => dai(p.x - shell.game.shooter.x, p.y - shell.game.shooter.y) < 60;

// The mouse aims wherever it moves, with the aim ring; a finger only while it is the aiming one.
export function onPointerMove(e) {
  const mouse = e.pointerType === 'mouse';
  if (!live() || (!mouse && e.pointerId !== shell.finger)) return;
  const p = boardPoint(e);
  shell.hud.mouse = mouse ? p : null;
  shell.game.aimAt(p.x, p.y);
}

export function onPointerDown(e) {
  const game = shell.game;
  shell.sound.unlock();
  root.classList.remove('padfocus');
  if (!live()) return;
  const p = boardPoint(e);
  if (e.pointerType === 'mouse') {
    if (e.button === 2) { game.swap(); return; }
    game.aimAt(p.x, p.y);
    if (e.button === 0) game.fire();
    return;
  }
  if (shell.finger !== null) return;
  if (e.button === 2 || nearBoat(p)) { game.swap(); return; }
  game.aimAt(p.x, p.y);
  shell.finger = e.pointerId;
}

export function onPointerUp(e) {
  if (e.pointerType === 'mouse' || e.pointerId !== shell.finger) return;
  shell.finger = null;
  const p = boardPoint(e);
  if (live() && !nearBoat(p)) {
    shell.game.aimAt(p.x, p.y);
    shell.game.fire();
  }
}

export function onPointerCancel(e) {
  if (e.pointerId === shell.finger) shell.finger = null;
}

const FMPX = new Set(['f', 'm', 'p', 'x']);
const BACKS = new Set(['help', 'settings', 'levels', 'best', 'daily', 'world', 'market']);
export const BACK_OF = { levels: 'menu', best: 'levels', daily: 'menu', world: 'settings', market: 'menu' };

export function onKeyDown(e) {
  if (stores.held) return;
  if (e.metaKey || e.ctrlKey) return;
  const { sound, screen } = shell;
  const k = (e.key || '').toLowerCase();
  // Typing a name or an address: the keys are the field's, but Escape still goes back.
  if (e.target && e.target.matches && e.target.matches('#stage input[type="text"], #stage input[type="url"]') && screen !== 'workshop') {
    if (k === 'escape' && BACKS.has(screen)) acts.back();
    else if (k === 'enter' && e.target.dataset.enter) acts[e.target.dataset.enter]();
    return;
  }
  if (screen === 'workshop') {
    if (k === 'escape') workshopHost.close();
    else if (shell.workshop.key(e)) e.preventDefault();
    return;
  }
  if (FMPX.has(k)) e.preventDefault();
  if (k === 'f') { fullscreen(); return; }
  if (k === 'm') {
    shell.muted = !shell.muted;
    if (shell.muted) sound.setVolumes(0, 0);
    else sound.setVolumes(shell.save.music, shell.save.sfx);
    return;
  }
  if (shell.mode === 'watch') {
    // The keys it takes are its own, not the focused control's (a slider's arrows).
    if (shell.archive.key(k)) e.preventDefault();
    return;
  }
  if (k === 'p' || k === 'escape') {
    e.preventDefault();
    if (!screen) pause();
    else if (screen === 'pause') show(null);
    else if (BACKS.has(screen)) acts.back();
    return;
  }
  if (!live()) return;
  sound.unlock();
  if (k === ' ') {
    e.preventDefault();
    if (!e.repeat) shell.game.fire();
  } else if (k === 'x') {
    if (!e.repeat) shell.game.swap();
  } else if (k === 'arrowleft' || k === 'arrowright') {
    e.preventDefault();
    shell.keys.add(k);
    shell.hud.mouse = null;
  }
}

export function onKeyUp(e) {
  shell.keys.delete((e.key || '').toLowerCase());
}

export function onClick(e) {
  const el = e.target.closest('[data-act]');
  if (!el || el.disabled) return;
  shell.sound.unlock();
  shell.sound.event('ui');
  acts[el.dataset.act](el.dataset.v);
  el.blur();
}

// A level button under the pointer or the focus is the one most likely started next.
export function onGridHover(e) {
  const b = e.target.closest('#grid button');
  if (b && !b.disabled) bakeAhead(Number(b.dataset.v));
}

export function onSlider(e) {
  shell.save[e.target.id] = Number(e.target.value);
  shell.muted = false;
  shell.sound.setVolumes(shell.save.music, shell.save.sfx);
  store();
}

export function onVisibility() {
  if (document.hidden) {
    pause();
    if (shell.sound.ac) shell.sound.ac.suspend().catch(() => {});
  } else {
    shell.sound.wake();
  }
}

// ------------------------------------------------------------------ gamepad

// In play the stick aims by its direction, A or the right trigger fires, B or a shoulder
// swaps, Start pauses; the watch screen has presses of its own. On the screens the d-pad moves the focus, A chooses, B goes back and
// Start resumes a paused game; A changes a drop-down list's choice, and so do left and right
// in a form row.
export function padInput() {
  const { pad, game } = shell, p = pad.presses;
  if (live()) {
    const s = game.shooter;
    if (pad.x || pad.y) {
      shell.hud.mouse = null;
      game.aimAt(s.x + 100 * pad.x, s.y + 100 * pad.y);
    }
    for (const k of p) {
      shell.sound.unlock();
      if (k === 'a' || k === 'fire') game.fire();
      else if (k === 'b' || k === 'lb' || k === 'rb') game.swap();
      else if (k === 'start') pause();
    }
    return;
  }
  // The watch screen takes the pad's presses as its keys (archive.key): B leaves, A and
  // Start pause, the shoulders and the d-pad's sides seek, Y finds the next burst, X the speed.
  if (shell.mode === 'watch') {
    for (const k of p) shell.archive.key(k, true);
    return;
  }
  if (!shell.screen) return;
  for (const k of p) padScreen(k);
}

function padScreen(k) {
  const screen = shell.screen;
  if (k === 'start' && screen === 'pause') { show(null); return; }
  if (k === 'b') {
    if (screen === 'pause') show(null);
    else if (BACKS.has(screen)) acts.back();
    else if (screen === 'workshop') workshopHost.close();
    return;
  }
  const here = focusables();
  if (!here.length) return;
  root.classList.add('padfocus');
  const at = here.indexOf(document.activeElement);
  if (k === 'a' || k === 'fire' || k === 'start') {
    if (at < 0) { focus(here[0]); return; }
    const el = here[at];
    if (el.tagName === 'SELECT') { cycle(el, 1); return; }
    if (el.tagName !== 'BUTTON') return;
    el.click();
    // A click lets go of the focus; a screen that stays keeps it on the same control.
    if (shell.screen && !$(`[data-screen="${shell.screen}"]`).contains(document.activeElement)) {
      const now = focusables();
      if (now.length) focus(now.includes(el) ? el : now[0]);
    }
    return;
  }
  if (at < 0) { focus(here[0]); return; }
  const el = here[at];
  const by = k === 'right' ? 1 : k === 'left' ? -1 : 0;
  if (by && el.type === 'range') {
    el.value = Number(el.value) + by * Number(el.step);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    return;
  }
  // A drop-down list in a form row (whose rows up and down walk) takes the next or the
  // previous choice, a number box there its next step; a list among a bar's buttons lets
  // left and right move on, and changes by A.
  const row = !!el.closest('label');
  if (by && row && el.tagName === 'SELECT') { cycle(el, by); return; }
  if (by && row && el.type === 'number') {
    el.stepUp(by);
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return;
  }
  const next = nearest(el, here, k);
  if (next) focus(next);
}

// A select moved `by` choices round its list, told as the player's own change.
function cycle(el, by) {
  const n = el.options.length;
  if (!n) return;
  el.selectedIndex = ((el.selectedIndex + by) % n + n) % n;
  el.dispatchEvent(new Event('change', { bubbles: true }));
}

function focus(el) {
  el.focus({ preventScroll: false, focusVisible: true });
}

// The buttons, sliders, boxes and lists of the screen shown, that a player can use now.
function focusables() {
  const box = $(`[data-screen="${shell.screen}"]`);
  if (!box) return [];
  return [...box.querySelectorAll('button, input, select')].filter((e) => !e.disabled && e.getClientRects().length > 0);
}

const DIRS = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };

// The control closest to `from` in direction k, counting sideways distance double.
function nearest(from, list, k) {
  const [dx, dy] = DIRS[k], a = from.getBoundingClientRect();
  const ax = a.left + a.width / 2, ay = a.top + a.height / 2;
  let best = null, score = Infinity;
  for (const el of list) {
    if (el === from) continue;
    const b = el.getBoundingClientRect();
    const x = b.left + b.width / 2 - ax, y = b.top + b.height / 2 - ay;
    const along = x * dx + y * dy, side = Math.abs(x * dy - y * dx);
    if (along <= 1) continue;
    const v = along + 2 * side;
    if (v < score) { score = v; best = el; }
  }
  return best;
}

export function padChanged(on) {
  root.classList.toggle('pad', on);
  if (!on) root.classList.remove('padfocus');
}
