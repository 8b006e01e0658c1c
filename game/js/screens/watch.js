// The watch screen: its bar of controls (back, play and pause, the speeds, the scrubber, the
// time, the next burst, the file), its title line (the level and what the run scored), and
// its keys and pad presses, all acts on the archive's replay (B, Escape and P leave it). Writes
// the controls from the replay at each showing, after each act and once a frame. Never
// steps the replay itself nor writes a store.
import { claimLevel } from '../rules/claim.js';
import { DT } from '../rules/game.js';
import { lang, num, t } from '../texts/i18n.js';
import { clock } from './archive.js';
import { html } from './dom.js';
import { Replay } from './replay.js';
import { $, shell } from './shell.js';

// What its keys and the pad's presses do: an act of ACTS, or a speed.
const KEYS = {
  escape: 'back', p: 'back', ' ': 'toggle', arrowleft: 'back5', arrowright: 'on5', n: 'burst', 1: 1, 2: 2, 4: 4,
};
const PRESSES = {
  b: 'back', a: 'toggle', start: 'toggle', lb: 'back5', left: 'back5', rb: 'on5', right: 'on5', y: 'burst', x: 'speed',
};

const ACTS = {
  back: () => shell.archive.leave(),
  toggle: (r) => r.toggle(),
  back5: (r) => r.skip(-Replay.SKIP),
  on5: (r) => r.skip(Replay.SKIP),
  burst: (r) => r.nextBurst(),
  speed: (r) => r.nextSpeed(),
};

export const screen = {
  markup: html`
    <section class="screen watch" data-screen="watch">
      <p id="watchTitle"></p>
      <div class="bar">
        <button id="watchBack" type="button">Quay lại</button>
        <button id="watchPlay" class="main" type="button"></button>
        <span class="speeds">
          <button type="button" data-watch-speed="1">1×</button>
          <button type="button" data-watch-speed="2">2×</button>
          <button type="button" data-watch-speed="4">4×</button>
        </span>
        <input id="watchBar" type="range" min="0" max="1" step="1" value="0" aria-label="Tua tới lúc">
        <span id="watchSteps"></span>
        <button id="watchNext" type="button" title="N">Tới lần nổ sau</button>
        <button id="watchSave" type="button">Lưu tệp ván chơi</button>
      </div>
    </section>`,
  key: (k) => act(KEYS[k]),
  pad(k) { act(PRESSES[k]); return true; },
  shown: controls,
};

// An act of ACTS (or a speed) on the replay watched: whether there was one.
function act(what) {
  if (what === undefined) return false;
  const r = shell.archive.replay;
  if (typeof what === 'number') r.setSpeed(what);
  else ACTS[what](r);
  controls();
  return true;
}

// Wires its buttons once, its markup set out: they name no act of the page's, being the
// replay's own.
export function wire() {
  $('#watchBack').addEventListener('click', () => act('back'));
  $('#watchPlay').addEventListener('click', () => act('toggle'));
  $('#watchNext').addEventListener('click', () => act('burst'));
  $('#watchSave').addEventListener('click', () => shell.archive.save(shell.archive.replay.run));
  for (const b of document.querySelectorAll('[data-watch-speed]')) {
    b.addEventListener('click', () => act(Number(b.dataset.watchSpeed)));
  }
  // The scrubber asks for a step; the replay seeks there at its next frame.
  $('#watchBar').addEventListener('input', (e) => { shell.archive.replay.want = Number(e.target.value); });
}

// Steps as m:ss, counting whole seconds played.
const stepClock = (steps) => clock(Math.floor(steps * DT + 1e-9));

// The title line: the level and what the run scored. A drawn river's name is its maker's own
// text, shown as written.
function title(run) {
  const c = run.claim, lv = claimLevel(c);
  const name = c.river !== undefined ? t('Xem lại sông: {0}', lv.name || t('Sông không tên'))
    : c.mode === 'endless' ? t('Xem lại Vô tận: {0}', t(lv.name))
      : t('Xem lại: {0}. {1}', c.level + 1, t(lv.name));
  return `${name} · ${num(run.score)}${c.mode === 'gentle' ? ` · ${t('Sông hiền')}` : ''}`;
}

// The controls, found once; what they were last written from, so that a frame writes only
// what changed.
let el = null;
let was = {};

// Writes the controls from the replay watched.
export function controls() {
  const r = shell.archive.replay, g = r.game;
  if (!g) return;
  if (!el) {
    el = {
      title: $('#watchTitle'), play: $('#watchPlay'), bar: $('#watchBar'), steps: $('#watchSteps'),
      speeds: document.querySelectorAll('[data-watch-speed]'),
    };
  }
  // A file opened while watching is a new run: everything is written again.
  if (was.run !== r.run) was = { run: r.run };
  const n = g.nhip, stopped = r.paused || r.re.done;
  if (was.step !== n) {
    was.step = n;
    el.bar.max = String(r.last);
    el.bar.value = String(n);
    el.steps.textContent = `${stepClock(n)} / ${stepClock(r.last)}`;
    el.bar.setAttribute('aria-valuetext', el.steps.textContent);
  }
  if (was.stopped !== stopped || was.lang !== lang) {
    if (was.lang !== lang) el.title.textContent = title(r.run);
    was.stopped = stopped;
    was.lang = lang;
    el.play.textContent = t(stopped ? 'Xem tiếp' : 'Dừng xem');
  }
  for (const b of el.speeds) b.setAttribute('aria-pressed', Number(b.dataset.watchSpeed) === r.speed ? 'true' : 'false');
}
