// The shell's start-up steps, which the page's entry calls in order: what the page runs in,
// the record, the screens' table handed to the router, the language, the lesson, the engines,
// the kept runs, workshop and world board built, the layout, the listeners wired,
// window.SOLVANE (the test API) published, the first screen. Each step is run once;
// the state they set up is `shell`'s, none is kept here.
import { Sound } from '../draw/audio.js';
import { Light } from '../draw/light.js';
import { View } from '../draw/view.js';
import { claimForm } from '../rules/claim.js';
import { PER_NIGHT } from '../rules/levels.js';
import { Bot } from '../rules/bot.js';
import { record } from '../stores/record.js';
import { stores } from '../stores/stores.js';
import { World } from '../stores/world.js';
import { firstLang, setLang, t } from '../texts/i18n.js';
import { Archive } from './archive.js';
import { Boards } from './boards.js';
import { acts as bestActs, screen as bestScreen } from './best.js';
import { acts as dailyActs, screen as dailyScreen } from './daily.js';
import { Pad } from './gamepad.js';
import { acts as elsewhereActs, elsewhere, screen as elsewhereScreen } from './elsewhere.js';
import { acts as helpActs, screen as helpScreen } from './help.js';
import { acts as levelActs, screen as levelsScreen, wire as wireLevels } from './levels.js';
import { acts as marketActs, screen as marketScreen } from './market.js';
import { acts as menuActs, screen as menuScreen, wire as wireMenu } from './menu.js';
import { acts as pauseActs, screen as pauseScreen } from './pause.js';
import { acts as resultActs, screen as resultScreen } from './result.js';
import { acts as settingsActs, reminded, screen as settingsScreen, wire as wireSettings } from './settings.js';
import { screen as watchScreen, wire as wireWatch } from './watch.js';
import { acts as worldActs, rejoin, screen as worldScreen } from './world.js';
import { hands, onClick, onKeyDown, onKeyUp, onPointerCancel, onPointerDown, onPointerMove, onPointerUp, onVisibility, padChanged } from './input.js';
import { calmSystem, layout, present } from './layout.js';
import { acts, addActs, attract, changeSky, checkActs, finish, pause, play, playDaily, workshopHost } from './modes.js';
import { add as addScreens, check as checkScreens, show } from './router.js';
import { $, cv, live, remind, root, shell, stage, stored, upNext } from './shell.js';
import { Workshop, screen as workshopScreen } from './workshop.js';
import { Lesson } from './lesson.js';

// ------------------------------------------------------------------ start-up

// What the start-up notice says of a store the launcher healed, by what it did and the store.
const HEALED = {
  restored: '{0} bị hỏng nên đã được lấy lại từ bản sao lưu.',
  afresh: '{0} bị hỏng và không có bản sao lưu dùng được, nên bắt đầu lại từ đầu; tệp hỏng được cất riêng trong thư mục dữ liệu.',
};

export function senseTouch() {
  shell.touch = window.matchMedia('(pointer: coarse)').matches;
  root.classList.toggle('touch', shell.touch);
}

export function loadSave() {
  shell.save = record.load(window);
  stores.hear(window, 'save', stored);
}

export function senseShell() {
  const native = shell.native = stores.shell(window);
  shell.canRemind = !!native && !!window.SOLVANE_REMIND;
  shell.canFull = !native && !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  root.classList.toggle('canfull', shell.canFull);
}

export function setLanguage() {
  setLang(firstLang(shell.save.lang, window.SOLVANE_LANG, navigator.languages || [navigator.language]));
}

export function makeEngines() {
  shell.lesson = new Lesson($('#lesson'));
  hands(shell.touch ? 'touch' : 'mouse');
  const view = shell.view = new View(cv);
  if (shell.touch) view.onScene = () => { $('#bars').style.backgroundImage = `url("${view.thumb()}")`; };
  // The night's light sums are made off the page's thread, beside its drawing.
  Light.far();
  const sound = shell.sound = new Sound();
  view.canFull = shell.canFull;
  view.weather.boom = (data) => sound.event('thunder', data);
  sound.setVolumes(shell.save.music, shell.save.sfx);
  setTimeout(() => sound.ahead(), 400);
  const pad = shell.pad = new Pad(window);
  pad.onChange = padChanged;
  padChanged(pad.present);
  shell.archive = new Archive({
    view, sound,
    show,
    screen: () => shell.screen,
    playing: live,
    enterWatch() { shell.modeBefore = shell.mode; shell.mode = 'watch'; },
    leaveWatch,
    playDaily,
    send: (run) => shell.world.send(claimForm(run.claim)),
  });
  addActs(shell.archive.acts);
  shell.world = new World(window, () => shell.boards.changed());
  shell.boards = new Boards({ screen: () => shell.screen, world: shell.world, archive: shell.archive });
  addActs(shell.boards.acts);
  checkActs();
  shell.workshop = new Workshop(workshopHost);
}

// The router's table, from every screen's owner (each screen's markup set out as its record
// is added, before the language's first switch reads the page's texts), and the acts of the
// screens' own buttons.
export function routeScreens() {
  addScreens({
    menu: menuScreen, levels: levelsScreen, help: helpScreen, settings: settingsScreen,
    pause: pauseScreen, result: resultScreen, workshop: workshopScreen, elsewhere: elsewhereScreen,
    best: bestScreen, daily: dailyScreen, watch: watchScreen, world: worldScreen, market: marketScreen,
  });
  checkScreens();
  for (const own of [menuActs, levelActs, helpActs, settingsActs, pauseActs, resultActs, elsewhereActs, bestActs, dailyActs, worldActs, marketActs]) addActs(own);
}

// Back from watching a run: the game that was on the board before takes it again.
function leaveWatch(back) {
  shell.mode = shell.modeBefore;
  shell.view.setLevel(shell.game.level);
  shell.view.weather.set(shell.game.sky);
  show(back);
}

export function firstLayout() {
  layout();
  window.addEventListener('resize', layout);
}

export function firstLists() {
  shell.tab = Math.floor(upNext() / PER_NIGHT);
  present();
}

export function wire() {
  stage.addEventListener('click', onClick);
  // The sound is built at the press, a frame or more before the click that may start a level:
  // the first audio context alone costs tens of milliseconds.
  stage.addEventListener('pointerdown', () => shell.sound.unlock());
  window.addEventListener('pointermove', onPointerMove);
  cv.addEventListener('pointerdown', onPointerDown);
  cv.addEventListener('pointerup', onPointerUp);
  cv.addEventListener('pointercancel', onPointerCancel);
  for (const screenWire of [wireMenu, wireLevels, wireSettings, wireWatch]) screenWire();
  window.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', () => { shell.keys.clear(); pause(); });
  document.addEventListener('visibilitychange', onVisibility);
  calmSystem.addEventListener('change', present);
}

export function publish() {
  window.SOLVANE = {
    get game() { return shell.game; },
    play,
    show,
    pause,
    wake: () => shell.sound.wake(),
    save: () => shell.save,
    acts,
    archive: shell.archive,
    finish,
    reminded,
    view: shell.view,
    weather: changeSky,
    Bot: Bot,
    workshop: () => shell.workshop,
    setBot(b) { shell.bot = b || null; },
  };
}

export function firstScreen() {
  attract();
  show('menu');
  remind();
  healed();
  stores.solo(window, elsewhere);
  rejoin();
  shell.boards.start();
}

// Says once what the launcher did about damaged store files it found.
function healed() {
  const lines = stores.healed(window).map((h) => t(HEALED[h.how], t(h.store.title)));
  if (lines.length) shell.archive.note(lines.join(' '), 15000);
}
