// The shell's input: the pointer aiming and firing on the board, the keys and the gamepad in
// play (the screens' keys and presses are handed to the router); a shot or a swap asked for
// before the game's start gets the too-early sign, and the lesson hears which hands are in use.
// Calls the game only through aiming, firing and swapping, and the screens through the router
// and the acts.
import { H, W, dai } from '../rules/path.js';
import { stores } from '../stores/stores.js';
import { acts, fullscreen, pause } from './modes.js';
import { back, hasBack, key as screenKey, keyAll, pad as padScreen, takesAll } from './router.js';
import { cv, live, root, shell } from './shell.js';

// ------------------------------------------------------------------ input

function boardPoint(e) {
  const r = cv.getBoundingClientRect();
  const { mx, my } = shell.view;
  return {
    x: ((e.clientX - r.left) / r.width) * (W + 2 * mx) - mx,
    y: ((e.clientY - r.top) / r.height) * (H + 2 * my) - my,
  };
}

// Every hand fires and swaps through these two; before the game's "go" the player is told
// it is too early (at most every half second), where the rules alone would do nothing.
function shoot() {
  if (!shell.game.fire()) early();
}

function swap() {
  if (!shell.game.swap()) early();
}

function early() {
  const g = shell.game, now = performance.now();
  if (g.state !== 'intro' || now - shell.earlyAt < 500) return;
  shell.earlyAt = now;
  const at = { x: g.shooter.x, y: g.shooter.y };
  shell.view.event('early', at);
  shell.sound.event('early', at);
}

// The hands the player is using, for the lesson's words.
export function hands(kind) {
  shell.lesson.use(kind);
}

const nearBoat = (p) => dai(p.x - shell.game.shooter.x, p.y - shell.game.shooter.y) < 60;

// The mouse aims wherever it moves, with the aim ring; a finger only while it is the aiming one.
export function onPointerMove(e) {
  const mouse = e.pointerType === 'mouse';
  if (!live() || (!mouse && e.pointerId !== shell.finger)) return;
  const p = boardPoint(e);
  hands(mouse ? 'mouse' : 'touch');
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
    hands('mouse');
    if (e.button === 2) { swap(); return; }
    game.aimAt(p.x, p.y);
    if (e.button === 0) shoot();
    return;
  }
  if (shell.finger !== null) return;
  hands('touch');
  if (e.button === 2 || nearBoat(p)) { swap(); return; }
  game.aimAt(p.x, p.y);
  shell.finger = e.pointerId;
}

export function onPointerUp(e) {
  if (e.pointerType === 'mouse' || e.pointerId !== shell.finger) return;
  shell.finger = null;
  const p = boardPoint(e);
  if (live() && !nearBoat(p)) {
    shell.game.aimAt(p.x, p.y);
    shoot();
  }
}

export function onPointerCancel(e) {
  if (e.pointerId === shell.finger) shell.finger = null;
}

const FMPX = new Set(['f', 'm', 'p', 'x']);

export function onKeyDown(e) {
  if (stores.held) return;
  const { sound, screen } = shell;
  // Ctrl and Cmd keys are the browser's, but for the workshop's undo and redo.
  if ((e.metaKey || e.ctrlKey) && screen !== 'workshop') return;
  const k = (e.key || '').toLowerCase();
  // Typing a name or an address: the keys are the field's, but Escape still goes back.
  const all = takesAll();
  if (e.target && e.target.matches && e.target.matches('#stage input[type="text"], #stage input[type="url"]') && !all) {
    if (k === 'escape' && hasBack()) back();
    else if (k === 'enter' && e.target.dataset.enter) acts[e.target.dataset.enter]();
    return;
  }
  if (all) { keyAll(e, k); return; }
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
    if (screenKey(k)) e.preventDefault();
    return;
  }
  if (k === 'p' || k === 'escape') {
    e.preventDefault();
    if (!screen) pause();
    else back();
    return;
  }
  if (!live()) return;
  sound.unlock();
  if (k === ' ') {
    e.preventDefault();
    hands('keys');
    if (!e.repeat) shoot();
  } else if (k === 'x') {
    hands('keys');
    if (!e.repeat) swap();
  } else if (k === 'arrowleft' || k === 'arrowright') {
    e.preventDefault();
    hands('keys');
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
// swaps, Start pauses. Over a screen the presses are the router's.
export function padInput() {
  const { pad, game } = shell, p = pad.presses;
  if (live()) {
    const s = game.shooter;
    if (pad.x || pad.y) {
      hands('pad');
      shell.hud.mouse = null;
      game.aimAt(s.x + 100 * pad.x, s.y + 100 * pad.y);
    }
    for (const k of p) {
      shell.sound.unlock();
      hands('pad');
      if (k === 'a' || k === 'fire') shoot();
      else if (k === 'b' || k === 'lb' || k === 'rb') swap();
      else if (k === 'start') pause();
    }
    return;
  }
  if (shell.mode === 'watch' || shell.screen) for (const k of p) padScreen(k);
}

export function padChanged(on) {
  if (on) hands('pad');
  root.classList.toggle('pad', on);
  if (!on) root.classList.remove('padfocus');
}
