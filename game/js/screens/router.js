// The screens' router: the table of screens, which one is shown over the board (none in play),
// where each was opened from, and the input the shown one answers: its own keys and pad
// presses first, then its way back (Escape, P, B, the Back button) and, for the pad, a focus
// walked between its controls. Each screen's markup, texts and refresh are its own module's
// (or, for the workshop, the module that already owns it);
// this only shows, remembers and hands on. Never starts a game nor draws.
import { stores } from '../stores/stores.js';
import { $, live, notice, root, shell, stage } from './shell.js';

// One record a screen: `markup` its section (HTML, put in the page when the record is added,
// in the order added, before the first text the page sets out after the screens),
// `back` its way back (a screen's name, 'came' for the screen it was
// opened from, null for the board, or an act), `backBy` the further pad presses that take it,
// `shown` its refresh, `ahead` the scene it bakes ahead, `keys: 'all'` when it takes every key
// (typing included), `key` and `pad` its own keys and presses (each answering whether it used
// it). Each record is its screen's module's (or its owner's: the workshop's); the start-up
// hands them all over with `add`, so the router imports no screen.
const TABLE = {};

export function add(records) {
  for (const name of Object.keys(records)) {
    if (TABLE[name]) throw new Error(`screen ${name} is in the table twice`);
    const record = TABLE[name] = records[name];
    if (record.markup) mount(name, record.markup);
  }
}

// A screen's own markup, set out among the others; it must be the section of that name.
function mount(name, markup) {
  const box = document.createElement('template');
  box.innerHTML = markup.trim();
  const s = box.content.firstElementChild;
  if (box.content.childElementCount !== 1 || !s.matches(`section.screen[data-screen="${name}"]`)) {
    throw new Error(`screen ${name}'s markup is not one section of that name`);
  }
  s.hidden = true;
  $('#notice').before(s);
}

// Where each screen opened by `go` came from.
const from = {};

const section = (name) => $(`[data-screen="${name}"]`);

// Once every part has added its screens: each section of the markup has its record and each
// record its section, else a screen would show with no way back, or never.
export function check() {
  const marked = [...document.querySelectorAll('.screen')].map((s) => s.dataset.screen);
  const missing = marked.filter((n) => !TABLE[n]).concat(Object.keys(TABLE).filter((n) => !marked.includes(n)));
  if (missing.length) throw new Error(`screens without both a record and a section: ${missing.join(', ')}`);
}

// The screen that takes the input now: the watch screen while a run replays, whatever else
// shows over it.
function current() {
  if (shell.mode === 'watch') return TABLE.watch;
  return shell.screen ? TABLE[shell.screen] : null;
}

// Shows `name` (null: the board alone); a window that lost its stores shows only 'elsewhere'.
export function show(name) {
  if (stores.held) name = 'elsewhere';
  if (name && !TABLE[name]) throw new Error(`no screen named ${name}`);
  const screen = shell.screen = name || null;
  for (const s of document.querySelectorAll('.screen')) s.hidden = s.dataset.screen !== screen;
  const on = live();
  $('#pauseBtn').hidden = !on;
  $('#fullBtn').hidden = !(shell.canFull && (on || screen === 'menu'));
  stage.classList.toggle('aiming', on);
  shell.sound.playing = on || shell.mode === 'watch';
  if (!on) shell.hud.mouse = null;
  const here = screen && TABLE[screen];
  if (here && here.shown) here.shown();
  notice();
  if (here && here.ahead) here.ahead();
  const main = screen && $(`[data-screen="${screen}"] .main`);
  if (main) main.focus({ preventScroll: true });
}

// Shows `name`, remembering the screen it was opened from as its way back.
export function go(name) {
  from[name] = shell.screen;
  show(name);
}

// Whether the shown screen has a way back.
export function hasBack() {
  const here = shell.screen && TABLE[shell.screen];
  return !!here && here.back !== undefined;
}

// The shown screen's way back: a screen's name, the one it came from, null for the board,
// or an act of its own.
export function back() {
  const here = shell.screen && TABLE[shell.screen];
  if (!here || here.back === undefined) return;
  const to = here.back;
  if (typeof to === 'function') to();
  else show(to === 'came' ? from[shell.screen] || 'menu' : to);
}

// Whether the shown screen takes every key, typing included.
export const takesAll = () => { const here = current(); return !!here && here.keys === 'all'; };

// A key (its lower-case name `k`) over a screen that takes every key: Escape goes back, the
// rest are the screen's.
export function keyAll(e, k) {
  if (k === 'escape') back();
  else if (current().key(e)) e.preventDefault();
}

// A key of the shown screen's own (the watch screen's): whether it used it.
export function key(k) {
  const here = current();
  return !!here && !!here.key && !!here.key(k);
}

// ------------------------------------------------------------------ the pad on the screens

// A pad's press over the shown screen: the screen's own presses first, then B goes back and
// the d-pad walks the focus between its controls, A choosing; a drop-down list's choice
// changes by A, and so do left and right in a form row.
export function pad(k) {
  const here = current();
  if (!here) return;
  if (here.pad && here.pad(k)) return;
  if (k === 'b' || (here.backBy && here.backBy.includes(k))) { back(); return; }
  const list = focusables();
  if (!list.length) return;
  root.classList.add('padfocus');
  const at = list.indexOf(document.activeElement);
  if (k === 'a' || k === 'fire' || k === 'start') {
    if (at < 0) { focus(list[0]); return; }
    const el = list[at];
    if (el.tagName === 'SELECT') { cycle(el, 1); return; }
    if (el.tagName !== 'BUTTON') return;
    el.click();
    // A click lets go of the focus; a screen that stays keeps it on the same control.
    if (shell.screen && !section(shell.screen).contains(document.activeElement)) {
      const now = focusables();
      if (now.length) focus(now.includes(el) ? el : now[0]);
    }
    return;
  }
  if (at < 0) { focus(list[0]); return; }
  const el = list[at];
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
  const next = nearest(el, list, k);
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

// The focus order of the shown screen: its buttons, sliders, boxes and lists that a player
// can use now, as its markup lists them.
function focusables() {
  const box = section(shell.screen);
  if (!box) return [];
  return [...box.querySelectorAll('button, input, select')].filter((e) => !e.disabled && e.getClientRects().length > 0);
}

const DIRS = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };

// The control closest to `from` in direction k, counting sideways distance double.
function nearest(at, list, k) {
  const [dx, dy] = DIRS[k], a = at.getBoundingClientRect();
  const ax = a.left + a.width / 2, ay = a.top + a.height / 2;
  let best = null, score = Infinity;
  for (const el of list) {
    if (el === at) continue;
    const b = el.getBoundingClientRect();
    const x = b.left + b.width / 2 - ax, y = b.top + b.height / 2 - ay;
    const along = x * dx + y * dy, side = Math.abs(x * dy - y * dx);
    if (along <= 1) continue;
    const v = along + 2 * side;
    if (v < score) { score = v; best = el; }
  }
  return best;
}
