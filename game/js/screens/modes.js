// The shell's games, runs and results: the attract game under the menu, a level, an endless
// run, a drawn river or the daily river started on the board, the game's events heard (sound,
// effects, haptics, weather), the result shown when a game ends and what it changes in the
// record, and the acts the screens' buttons name. Never lays out a screen nor reads input.
import { claimLevel } from '../rules/claim.js';
import { LEVELS, PER_NIGHT, endlessLevel, level as levelAt, skyOf } from '../rules/levels.js';
import { W } from '../rules/path.js';
import { riverSeed } from '../rules/rivers.js';
import { Bot } from '../rules/bot.js';
import { Game } from '../rules/game.js';
import { record } from '../stores/record.js';
import { about, lang, num, setLang, t } from '../texts/i18n.js';
import { BACK_OF } from './input.js';
import { choicesShown, grid, powers, present, show } from './layout.js';
import { $, MAKER, live, post, remind, root, shell, store, upNext } from './shell.js';

// ------------------------------------------------------------------ games and runs
const rint = (n) => Math.floor(Math.random() * n);

// What the first win of a night's last level says, by the night it opens (two to four).
const NIGHT_OPENED = [
  'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.',
  'Đêm ba đã mở: nước nhanh hơn nữa, đèn nhiều màu hơn.',
  'Đêm bốn đã mở: đêm cuối cùng, và nước chảy nhanh nhất.',
];

const SKY_SAYS = { 1: 'Trời đổ mưa, nước lên nhanh', 2: 'Giông kéo tới!', 3: 'Nổi gió lớn!' };

const HAPTIC = new Set(['pop', 'blast', 'won', 'lost']);

const ATTRACT = [12, 5, 15, 3, 19, 13];

function start(level, opt) {
  shell.game = new Game(level, Object.assign({}, opt, { on: listen }));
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
  start(level, { endless, seed, sky });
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
  shell.run = { endless: false, lives: 1, score: 0, index: -1, river: level, seed, market };
  shell.hud.lives = 1;
  shell.hud.banked = 0;
  start(level, { seed, sky: level.sky });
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
  start(level, { seed: daily.seed, sky: daily.sky });
  show(null);
  river(level);
  weather(daily.sky);
}

function replay() {
  const run = shell.run;
  if (run.river) playRiver(run.river, run.seed, run.market);
  else play(run.index, run.endless);
}

// The workshop's board: its river drawn still, under the workshop's handles.
function openWorkshop() {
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
function playAnew(index, endless) {
  shell.run = null;
  play(index, endless);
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

export function finish() {
  const { game: g, run, save } = shell, won = g.state === 'won', i = run.index;
  let title, text = '', main, rows;
  shell.after = 0;
  if (run.river) {
    const got = shell.archive.river(g).score;
    title = won ? 'Qua màn' : 'Đèn trôi mất rồi';
    rows = won ? [['Điểm màn', g.score], ['Thưởng nhanh tay', got - g.score], ['Tổng điểm', got]] : [['Điểm', got]];
    main = run.market ? ['Sông của mọi người', 'market'] : ['Xưởng sông', 'workshop'];
  } else if (run.daily) {
    ({ title, text, rows } = shell.archive.daily(g));
    main = ['Chơi lại', 'dailyPlay'];
  } else if (won) {
    const got = shell.archive.level(g, record.hasBest(save, i) ? save.best[i] : undefined).score;
    run.score += got;
    const first = record.recordWin(save, i, got);
    const lastOne = i === LEVELS - 1;
    const opened = (i + 1) % PER_NIGHT === 0 && NIGHT_OPENED[(i + 1) / PER_NIGHT - 1];
    title = lastOne ? 'Sông đã yên' : 'Qua màn';
    if (lastOne) text = t('Bạn đã giữ lại solvane trên cả bốn mươi dòng sông, từ Nho Quế tới Cửu Long.');
    else if (first && opened) text = t(opened);
    rows = [['Điểm màn', g.score], ['Thưởng nhanh tay', got - g.score], ['Tổng điểm', run.score]];
    main = lastOne ? ['Chọn màn khác', 'levels'] : ['Màn tiếp theo', 'next'];
  } else if (run.endless) {
    run.score = g.score;
    shell.archive.endless(g);
    const beaten = g.score > save.endless;
    save.endless = Math.max(save.endless, g.score);
    title = beaten ? 'Kỷ lục mới' : 'Đèn đã trôi hết';
    text = t('Bạn trụ được tới con nước thứ {0}.', g.wave);
    rows = [['Điểm', g.score], ['Kỷ lục', save.endless]];
    main = ['Chơi lại', 'again'];
  } else {
    shell.archive.level(g);
    run.lives -= 1;
    if (run.lives > 0) {
      title = 'Đèn trôi mất rồi';
      text = t('Còn {0} lượt. Màn này bắt đầu lại từ đầu.', run.lives);
      main = ['Thử lại', 'retry'];
    } else {
      title = 'Hết lượt';
      text = t('Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.');
      main = ['Chơi lại màn này', 'again'];
    }
    rows = [['Tổng điểm', run.score]];
  }

  const asking = shell.canRemind && won && !run.daily && save.remind == null && (save.asked || 0) < 3;
  $('#ask').hidden = !asking;
  $('#askBtns').hidden = false;
  if (asking) {
    save.asked = (save.asked || 0) + 1;
    $('#askText').textContent = t('Nhắc bạn khi dòng sông cần cứu nhé?');
  }
  rows.push(['Đèn đã nổ', g.stats.popped], ['Dây chuyền dài nhất', g.stats.bestCombo]);
  if (!run.endless && !run.daily && !run.river) save.high = Math.max(save.high, run.score);
  if (!run.daily && !run.river) store();

  $('#resTitle').textContent = t(title);
  $('#resText').textContent = text;
  const list = $('#resStats');
  list.textContent = '';
  for (const [label, value] of rows) {
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = t(label);
    dd.textContent = num(value);
    list.append(dt, dd);
  }
  const mainBtn = $('#resMain');
  mainBtn.textContent = t(main[0]);
  mainBtn.dataset.act = main[1];
  $('#resAgain').hidden = run.river ? false : !won || !!run.daily;
  shell.archive.result(!!run.daily);
  shell.boards.result(shell.archive.last);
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

export function reminded(on) {
  shell.save.remind = !!on;
  store();
  remindLabel();
  if (!$('#ask').hidden) {
    $('#askText').textContent = t(on ? 'Đã bật. Bạn tắt được trong Cài đặt.' : 'Chưa bật. Bạn bật được trong Cài đặt.');
    $('#askBtns').hidden = true;
  }
}

export function remindLabel() {
  $('#remindBtn').textContent = t(shell.save.remind === true ? 'Nhắc chơi: bật' : 'Nhắc chơi: tắt');
}

export const acts = {
  continue() { playAnew(upNext()); },
  endless() { playAnew(rint(record.endlessSpan(shell.save)), true); },
  levels() { if (shell.mode === 'play') attract(); show('levels'); },
  level(v) { playAnew(Number(v)); },
  tab(v) { grid(Number(v)); },
  help() { shell.backTo = shell.screen; show('help'); },
  settings() { shell.backTo = shell.screen; show('settings'); },
  back() { show(BACK_OF[shell.screen] || shell.backTo); },
  pause() { pause(); },
  resume() { show(null); },
  here() { location.reload(); },
  restart() {
    const run = shell.run;
    if (run.daily) { shell.archive.playDaily(); return; }
    if (!run.endless) run.lives = Math.max(1, run.lives - 1);
    replay();
  },
  next() { play(shell.run.index + 1); },
  retry() { replay(); },
  again() {
    const run = shell.run;
    if (run.river) playRiver(run.river, run.seed, run.market);
    else playAnew(run.index, run.endless);
  },
  // A drawn river's way out leads back to its workshop.
  quit() {
    if (shell.run && shell.run.market) { attract(); acts.market(); }
    else if (shell.run && shell.run.river) openWorkshop();
    else { attract(); show('menu'); }
  },
  workshop() { openWorkshop(); },
  full() { fullscreen(); },
  lang() {
    shell.save.lang = lang === 'en' ? 'vi' : 'en';
    setLang(shell.save.lang);
    powers();
    store();
    show('settings');
  },
  choose(v) {
    const [k, value] = v.split(':');
    if (!record.CHOICES[k] || !record.CHOICES[k].includes(value)) return;
    shell.save[k] = value;
    store();
    present();
    choicesShown();
  },
  privacy() { post({ privacy: true }); },
  site() {
    if (shell.native) post({ site: true });
    else window.open(MAKER.site, '_blank', 'noopener');
  },
  remind() {
    if (shell.save.remind === true) reminded(false);
    else post({ remindAsk: true });
  },
  remindNo() {
    shell.save.remind = false;
    store();
    $('#ask').hidden = true;
  },
};
