// The shell's games, runs and results: the attract game under the menu, a level, an endless
// run, a drawn river or the daily river started on the board, the game's events heard (sound,
// effects, haptics, weather, the first level's lesson), the result shown when a game ends (what
// it changes in the record and the kept runs is `ending`'s), and the table of acts the buttons
// name. Each screen's module owns the acts of its own buttons and hands them to that table;
// the acts written here are only those of no one screen: the page frame's pause and full-screen
// buttons and every screen's Back. Never lays out a screen nor reads input.
import { claimLevel, claimOf, dateOf } from '../rules/claim.js';
import { resultOf } from '../rules/check.js';
import { LEVELS, endlessLevel, level as levelAt, skyOf } from '../rules/levels.js';
import { W } from '../rules/path.js';
import { riverSeed } from '../rules/rivers.js';
import { Bot } from '../rules/bot.js';
import { Game } from '../rules/game.js';
import { ending } from '../stores/ending.js';
import { record } from '../stores/record.js';
import { about, t } from '../texts/i18n.js';
import { fill } from './result.js';
import { back as goBack, show } from './router.js';
import { $, live, post, root, shell, store } from './shell.js';

// ------------------------------------------------------------------ games and runs
const rint = (n) => Math.floor(Math.random() * n);

const SKY_SAYS = { 1: 'Trời đổ mưa, nước lên nhanh', 2: 'Giông kéo tới!', 3: 'Nổi gió lớn!' };

const HAPTIC = new Set(['pop', 'blast', 'won', 'lost']);

const ATTRACT = [12, 5, 15, 3, 19, 13];

// `lesson`: the game follows the first level's lesson; the rules never hear of it.
function start(level, opt, lesson) {
  shell.game = new Game(level, Object.assign({}, opt, { on: listen }));
  shell.lesson.begin(lesson, shell.game);
  // A scene not baked ahead is baked over the next frames, the rules' clock held meanwhile.
  shell.view.setLevel(level, true);
  shell.hud.waveFrom = 0;
  shell.after = 0;
  shell.acc = 0;
}

// The next attract level is drawn when one starts, never the same level and look again, and
// its scene baked in slices while the menu is up, so that the next game starts without a freeze.
export function attract() {
  shell.mode = 'attract';
  shell.view.words = false;
  shell.run = null;
  river(null);
  const now = shell.attractNext || drawAttract(null);
  shell.attractNext = drawAttract(now);
  start(attractLevel(now), {});
  shell.bot = new Bot(shell.game, 0.55, rint(1e6));
  shell.view.prepare(attractLevel(shell.attractNext), 1);
}

// An attract level and look other than `not`'s.
function drawAttract(not) {
  for (;;) {
    const next = { index: ATTRACT[rint(ATTRACT.length)], glow: Math.random() < 0.5 };
    if (!not || next.index !== not.index || next.glow !== not.glow) return next;
  }
}

function attractLevel(next) {
  const level = levelAt(next.index);
  level.start = 0.55;
  level.glow = next.glow;
  return level;
}

// No more than three levels in a row look alike. The next look is drawn ahead (nextLook)
// so that the next level's scene can be baked while a screen is up.
function dark() {
  const night = shell.alike >= 3 ? !shell.night : Math.random() < 0.5;
  shell.alike = night === shell.night ? shell.alike + 1 : 1;
  shell.night = night;
  return night;
}

function nextLook() {
  if (shell.look === null) shell.look = dark();
  return shell.look;
}

// Bakes ahead, in slices across the frames of the screen shown, the scene of the level
// most likely started from it.
export function bakeAhead(index) {
  if (!(index >= 0 && index < LEVELS)) return;
  const level = levelAt(index);
  level.glow = nextLook();
  shell.view.prepare(level);
}

export function play(index, endless) {
  endless = !!endless;
  shell.bot = null;
  shell.mode = 'play';
  shell.view.words = true;
  let run = shell.run;
  if (!run || run.endless !== endless || run.daily) run = shell.run = { endless, lives: endless ? 1 : 3, score: 0, index };
  run.index = index;
  shell.hud.lives = run.lives;
  shell.hud.banked = run.score;
  const level = endless ? endlessLevel(index) : levelAt(index);
  level.glow = nextLook();
  shell.look = null;
  const seed = Math.floor(Math.random() * 2 ** 32);
  const sky = skyOf(index, seed);
  start(level, { endless, seed, sky, gentle: shell.save.gentle === true }, !endless && index === 0 && record.lessonDue(shell.save));
  show(null);
  river(endless ? null : level);
  weather(sky);
}

// A drawn river from the workshop (or, `market`, from the rivers of others): one life, its
// maker's sky, no mark on the 40 levels' progress. Its seed is the one its code named, else
// its code's own, so every player of a code meets the same lanterns.
export function playRiver(level, seed = riverSeed(level.code), market = false) {
  shell.bot = null;
  shell.mode = 'play';
  shell.view.words = true;
  shell.run = { endless: false, lives: 1, score: 0, index: -1, river: level, seed, market };
  shell.hud.lives = 1;
  shell.hud.banked = 0;
  start(level, { seed, sky: level.sky, gentle: shell.save.gentle === true });
  show(null);
  river(level);
  weather(level.sky);
}

// The daily river ({ river: its code, seed, sky }): one life, the day's seed and sky, kept
// out of the record; its game goes to the day's table.
export function playDaily(daily) {
  const level = claimLevel({ river: daily.river });
  shell.bot = null;
  shell.mode = 'play';
  shell.view.words = true;
  shell.run = { endless: false, daily, lives: 1, score: 0, index: -1 };
  shell.hud.lives = 1;
  shell.hud.banked = 0;
  start(level, { seed: daily.seed, sky: daily.sky, gentle: shell.save.gentle === true });
  show(null);
  river(level);
  weather(daily.sky);
}

// The run on the board played again from its level's start (its lives as they are now).
export function replay() {
  const run = shell.run;
  if (run.river) playRiver(run.river, run.seed, run.market);
  else play(run.index, run.endless);
}

// The workshop's board: its river drawn still, under the workshop's handles.
export function openWorkshop() {
  shell.mode = 'workshop';
  shell.bot = null;
  shell.run = null;
  river(null);
  show('workshop');
  shell.workshop.open();
}

export const workshopHost = {
  get view() { return shell.view; },
  preview(level) {
    start(level, { seed: 1, sky: level.sky });
    shell.view.weather.set(level.sky);
  },
  play: (level, seed) => playRiver(level, seed),
  close() { attract(); show('menu'); },
  publish: (river) => shell.boards.publish(river),
  get world() { return shell.world.on; },
  best: (code) => shell.archive.riverBest(code),
  watch: (run) => shell.archive.watch(run),
};

// A new run at `index`: whatever run there was ends.
export function playAnew(index, endless) {
  shell.run = null;
  play(index, endless);
}

// A new endless run from a level drawn among those the record has opened to it.
export function playEndless() {
  playAnew(rint(record.endlessSpan(shell.save)), true);
}

function river(level) {
  const banner = $('#river');
  if (!level) { banner.hidden = true; banner.classList.remove('show'); return; }
  $('#riverName').textContent = t(level.name);
  $('#riverAbout').textContent = about(level.index);
  banner.hidden = false;
  banner.classList.remove('show');
  void banner.offsetWidth; // restart the animation from its first frame
  banner.classList.add('show');
}

function weather(kind) {
  shell.view.weather.set(kind);
  if (SKY_SAYS[kind]) shell.view.say(W / 2, 330, t(SKY_SAYS[kind]), '#cfe2ff', 30, 2.6);
}

export function changeSky(kind) {
  shell.game.setSky(kind);
  weather(kind);
}

function haptic(kind) {
  if (shell.native && shell.touch) post({ haptic: kind });
}

function listen(type, data) {
  const { view, sound } = shell;
  if (shell.mode === 'attract') {
    if (type !== 'go' && type !== 'full') view.event(type, data);
    return;
  }
  if (HAPTIC.has(type)) haptic(type);
  if (shell.lesson.heard(type)) {
    shell.save.lesson = true;
    store();
  }
  if (type === 'wave') shell.hud.waveFrom = shell.game.score;
  view.event(type, data);
  sound.event(type, data);
  // A later wave's weather is the game's own (drawn from its seed), shown as it changes.
  if (type === 'wave') weather(shell.game.sky);
  // The hats show a level run's loss at once; the run's count follows with the result.
  if (type === 'lost') {
    shell.after = 2.6;
    shell.hud.lives = Math.max(0, shell.run.lives - 1);
  } else if (type === 'won') shell.after = 2.4;
}

// ------------------------------------------------------------------ results

// What the finished game changes is `ending`'s to say; this only applies it and shows it.
export function finish() {
  const { game: g, run, archive } = shell;
  shell.after = 0;
  const out = ending(shell.save, archive.runs, {
    mode: run.river ? 'river' : run.daily ? 'daily' : run.endless ? 'endless' : 'level',
    claim: claimOf(g), result: resultOf(g), stats: g.stats, wave: g.wave,
    date: dateOf(Date.now()), day: archive.day, night: !!g.level.glow,
    lives: run.lives, banked: run.score, market: !!run.market, remind: shell.canRemind,
  });
  shell.save = out.record;
  run.lives = out.lives;
  run.score = out.banked;
  archive.ended(out);
  if (out.save) store();

  fill(out);
  shell.boards.result(archive.last);
  show('result');
}

export function pause() {
  if (live() && shell.game.state !== 'won' && shell.game.state !== 'lost') show('pause');
}

export function fullscreen() {
  if (shell.native) { post({ fullscreen: true }); return; }
  const d = document;
  const quiet = (p) => { if (p && p.catch) p.catch(() => {}); };
  try {
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      quiet((d.exitFullscreen || d.webkitExitFullscreen).call(d));
      return;
    }
    const ask = root.requestFullscreen || root.webkitRequestFullscreen;
    const p = ask.call(root);
    const landscape = () => {
      if (!shell.touch) return;
      try { quiet(window.screen.orientation.lock('landscape')); } catch (e) { /* not offered */ }
    };
    if (p && p.then) p.then(landscape, () => {});
    else landscape();
  } catch (e) { /* refused */ }
}

// Every button's act by its data-act name: these, and each screen's own, added at the start.
export const acts = {
  back() { goBack(); },
  pause() { pause(); },
  full() { fullscreen(); },
};

// Adds a screen's acts to the table. A name given twice fails the start: else one of the two
// buttons would quietly do the other's act.
export function addActs(table) {
  for (const name of Object.keys(table)) {
    if (Object.hasOwn(acts, name)) throw new Error(`act ${name} is in the table twice`);
    acts[name] = table[name];
  }
}

// Once every part has added its acts: each button of the page (and each box that Enter
// sends) names one, else its click would throw and do nothing.
export function checkActs() {
  const named = [...document.querySelectorAll('[data-act], [data-enter]')].map((b) => b.dataset.act || b.dataset.enter);
  const none = [...new Set(named)].filter((n) => !Object.hasOwn(acts, n));
  if (none.length) throw new Error(`buttons whose act is in no table: ${none.join(', ')}`);
}
