/* Solvane game shell: the state its parts share (`shell`), the page's stage and canvas, the
   message to the shell around the page and the progress record's store. Its parts: modes.js
   (games, runs and results), router.js (the screens' table, the one shown, its way back and
   its input) with one module a screen (menu, levels, help, settings, pause, result, elsewhere,
   best, daily, watch, world, market; the workshop's is the workshop's own),
   layout.js (presentation choices and the stage's size), input.js (pointer, keys and gamepad
   in play), loop.js (the frame loop) and start.js (the start-up steps and window.SOLVANE,
   which the entry calls). Never draws nor reads input.

   Messages between the page and the shell around it. With a shell, the page posts each
   message as one object to the handler webkit.messageHandlers.solvane, which the launcher's
   bootstrap defines and an app shell injects; with none (plain web hosting) it does what it
   can itself: the record goes to local storage ('solvane'), the maker's site opens in a new
   tab, full screen comes from the Fullscreen API, and the other messages are not sent.

     {runs: text}         every store of the kept runs (runs.js), as its JSON text
                          launcher: POSTs it to `runs`, which writes runs.json, as for save
                          app shell: keeps it and hands it back as SOLVANE_RUNS
                          plain hosting: local storage ('solvane-runs')
     {save: text}         every store of the record, as its JSON text
                          launcher: POSTs it to `save` (one write in flight, a newer text
                          replacing one still waiting), which writes save.json, then tells the
                          page how that went with the solvane:stored event (below)
                          app shell: keeps it and hands it back as SOLVANE_SAVE at its next start
     {rivers: text}       every store of the workshop's rivers (keep.js), as its JSON text
                          launcher: POSTs it to `rivers`, which writes rivers.json, and answers
                          with solvane:stored as for save; app shell: keeps it and hands it back
                          as SOLVANE_RIVERS
     {world: text}        every store of the world board's address, player and outbox (world.js)
                          launcher: POSTs it to `world`, which writes world.json, and answers with
                          solvane:stored as for save; app shell: keeps it and hands it back as
                          SOLVANE_WORLD; plain hosting: local storage ('solvane-world')
     {site: true}         the maker button
                          launcher: opens the maker's site in a new window
                          app shell: opens the maker's site outside the app
     {fullscreen: true}   F and the full-screen buttons
                          launcher: toggles the document's full screen; app shell: its window's
     {haptic: kind}       pop, blast, won and lost, on a touch device only
                          launcher: none; app shell: a short vibration
     {remind: list}       at start and after every store, when the shell set SOLVANE_REMIND;
                          list is [{days, text}], empty while reminders are off
                          launcher: none (never sets SOLVANE_REMIND); app shell: replaces the
                          reminders it has scheduled
     {remindAsk: true}    the player turns reminders on
                          launcher: none; app shell: asks the device for leave, then calls
                          SOLVANE.reminded(on)
     {privacy: true}      the privacy button, shown on a touch device with a shell
                          launcher: none; app shell: shows its privacy policy

   What the page receives, before its scripts run or later:
     SOLVANE_SAVE         the stored record's text; the launcher's is save.json, or "{}" when
                          that is missing or not JSON (a damaged file is first set aside as
                          save.json.damaged-<time>)
     SOLVANE_RUNS         the kept runs' text: the launcher's runs.json, or "{}"
     SOLVANE_RIVERS       the rivers store's text (rivers.json), as SOLVANE_SAVE is the record's
     SOLVANE_WORLD        the world store's text (world.json), as SOLVANE_SAVE is the record's
     SOLVANE_BOARD_URL    launcher: the world board given at start (--board, SOLVANE_BOARD), which
                          the settings can't change; the page's policy lets it reach that board
                          alone, or with none given the one world.json names
     SOLVANE_STORES       launcher: its store table, each store's {name, file, key, limit,
                          global}; the page's own (stores/stores.js) is built from it, and on
                          plain hosting is the same rows
     SOLVANE_HEALED       launcher: what reading the stores healed, by store ('save', 'runs',
                          'rivers', 'world'): 'restored' (a damaged file set aside, its backup in
                          its place) or 'afresh' (set aside with no sound backup); said at start
     SOLVANE_LANG         app shell: the device's language, for a record that has none;
                          with neither, the browser's preferred languages decide
     SOLVANE_REMIND       app shell: true when it can schedule reminders
     SOLVANE.reminded(on) app shell: the answer to remindAsk
     solvane:stored       a window event after each write, detail {store: 'save', ok,
                          cause: 'full' | 'readonly' | 'other' | 'stale' | null, revision}: the
                          launcher's bootstrap fires it with the answer of its POST (no answer at
                          all is 'other'); an app shell may fire it too. stores.js alone hears it
                          and hands each answer to its store's listeners: the record's notice
                          here, the archive's for runs, the workshop's for rivers (keep.js), the
                          world board's (boards.js). 'stale': the launcher refused the write as
                          based on an older record than the one another window stored; this
                          window then writes nothing more (stores.js). */
import { Pace } from '../draw/pace.js';
import { level as levelAt } from '../rules/levels.js';
import { record } from '../stores/record.js';
import { t } from '../texts/i18n.js';

// Values of the deployment.
export const MAKER = { name: 'Solvane Studio', site: 'https://solvane.example/' };
// The notice of a store that failed, by the cause the shell gave.
const UNSAVED = {
  full: 'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.',
  readonly: 'Chưa lưu được tiến độ: thư mục lưu chỉ cho phép đọc.',
  other: 'Chưa lưu được tiến độ.',
};


export const $ = (sel) => document.querySelector(sel);
export const root = document.documentElement;
export const stage = $('#stage');
export const cv = $('#cv');

// ------------------------------------------------------------------ state

// Everything the shell changes after start.
export const shell = {
  // Where the page runs, sensed once at start.
  touch: false,        // a coarse pointer: touch layout, finger aiming, haptics
  native: null,        // the shell's message handler, null on plain hosting
  canFull: false,      // the page itself may ask for full screen (no handler, the API offered)
  canRemind: false,    // the shell schedules reminders
  // Progress.
  save: null,          // the progress record (`record`), written back by store()
  unsaved: null,       // cause of the last store if it failed ('full', 'readonly', 'other')
  // The engines, built once.
  view: null,
  sound: null,
  pad: null,
  archive: null,       // the screens of kept runs and their store (`Archive`)
  workshop: null,      // the river workshop (`Workshop`), drawing its handles over the board
  lesson: null,        // the first level's lesson (`Lesson`), its prompt over the board
  // What is on the board.
  mode: 'attract',     // 'attract': the game plays itself under the menu; 'play': the player's;
                       // 'watch': a kept run replays on the board (the archive's);
                       // 'workshop': a drawn river stands still under the workshop
  modeBefore: null,    // the mode watching began in, taken up again after it
  game: null,          // the `Game` on the board
  bot: null,           // the automatic player of the attract game, or a test's stand-in
  attractNext: null,   // the next attract game's { index, glow }, its scene baked ahead
  run: null,           // the player's run of levels: { endless, lives, score, index }; of
                       // the daily river: { daily: `daily`'s { river, seed, sky }, lives,
                       // score }; or of a drawn river: { river: its level, seed, lives, score }
  after: 0,            // seconds left until a won or lost level shows its result
  alike: 0,            // levels started in a row with the same look
  night: null,         // that look: night (true) or day (false)
  look: null,          // the next level's look, drawn ahead so its scene can be baked ahead
  // Screens.
  screen: null,        // the screen over the board, null in play
  tab: 0,              // the night the level grid shows
  hud: { lives: 3, banked: 0, waveFrom: 0, mouse: null }, // the heads-up display's part not in the game
  // Input.
  keys: new Set(),     // arrow keys held down
  finger: null,        // pointer id of the aiming finger
  earlyAt: -Infinity,  // page time of the last "too early" sign
  muted: false,        // M has silenced both volumes
  // Frame loop.
  last: performance.now(), // time of the previous frame
  acc: 0,              // rule time not stepped yet
  laidOut: '',         // the window size the layout was made for
  pace: new Pace(), // the quality step, fed every frame's interval
};

export const upNext = () => record.nextLevel(shell.save);
export const live = () => shell.mode === 'play' && !shell.screen;

export function post(message) {
  try { shell.native.postMessage(message); } catch (e) { /* fire and forget */ }
}

// ------------------------------------------------------------------ storing

export function store() {
  record.store(window, shell.save);
  remind();
}

export function remind() {
  if (shell.canRemind) post({ remind: record.schedule(shell.save, t, (i) => levelAt(i).name) });
}

// How a store went (the store's answer, `stores.hear`). A failure keeps the record in memory,
// so the next store tries again with all of it.
export function stored(outcome) {
  const cause = outcome.cause;
  shell.unsaved = outcome.ok ? null : cause === 'full' || cause === 'readonly' ? cause : 'other';
  notice();
}

// Shown over the screens, never over the board in play.
export function notice() {
  const on = !!shell.unsaved && !live();
  const el = $('#notice');
  el.hidden = !on;
  root.classList.toggle('unsaved', on);
  if (on) el.textContent = t(UNSAVED[shell.unsaved]);
}
