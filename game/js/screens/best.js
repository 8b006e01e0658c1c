// The best-results screen of a level: its best game's score, time and date, what the world
// board said of that game, its recent wins, the buttons that watch and save its best run, and
// the world's table of the level. Back goes to the level grid. Reads the kept runs through the
// archive and asks the world's table of the boards; never writes a store nor starts a game.
import { level } from '../rules/levels.js';
import { num, t } from '../texts/i18n.js';
import { clock } from './archive.js';
import { el, html } from './dom.js';
import { show } from './router.js';
import { $, shell } from './shell.js';

// The level shown, for the buttons that watch and save its best run.
let shownLevel = 0;

export const screen = {
  markup: html`
    <section class="screen panel small runs" data-screen="best">
      <header>
        <h2>Kết quả tốt nhất</h2>
        <button type="button" data-act="back">Quay lại</button>
      </header>
      <div class="own">
        <p id="bestLevel" class="lead"></p>
        <dl id="bestStats" class="stats"></dl>
        <p id="bestNone">Ván hay nhất của màn này chưa được lưu.</p>
        <p id="bestState" class="quiet"></p>
        <div class="pair">
          <button id="bestWatch" class="main" type="button" data-act="watchBest">Xem ván hay nhất</button>
          <button id="bestSave" type="button" data-act="saveBest">Lưu tệp ván chơi</button>
        </div>
        <h3>Những lần qua màn gần đây</h3>
        <ol id="bestWins" class="table"></ol>
      </div>
      <div id="bestWorld" class="worldTable" hidden></div>
    </section>`,
  back: 'levels',
};

// The acts of its buttons, and of the level grid's buttons for a level's best run and results.
export const acts = {
  best(v) { fill(Number(v)); show('best'); },
  watchBest(v) { shell.archive.watch(bestRun(v === undefined ? shownLevel : Number(v))); },
  saveBest() { shell.archive.save(bestRun(shownLevel)); },
};

const bestRun = (i) => shell.archive.runs.best[i];

// Written when opened rather than at each showing, so that coming back from watching a row
// of the world's table finds the table as the player left it.
function fill(i) {
  shownLevel = i;
  const runs = shell.archive.runs, best = runs.best[i], wins = runs.wins[i] || [];
  $('#bestLevel').textContent = `${i + 1}. ${t(level(i).name)}`;
  const stats = $('#bestStats');
  stats.textContent = '';
  const top = best || wins.reduce((a, w) => (!a || w.score > a.score ? w : a), null);
  if (top) {
    const gentle = top.gentle === true || (top.claim !== undefined && top.claim.mode === 'gentle');
    for (const [label, value] of [['Điểm', num(top.score) + (gentle ? ` · ${t('Sông hiền')}` : '')], ['Thời gian', clock(top.time)], ['Ngày', top.date]]) {
      stats.append(el('dt', t(label)), el('dd', value));
    }
  }
  shell.boards.best(i);
  $('#bestState').textContent = best ? shell.boards.runState(best) : '';
  $('#bestNone').hidden = !!best;
  $('#bestWatch').hidden = !best;
  $('#bestSave').hidden = !best;
  const list = $('#bestWins');
  list.textContent = '';
  for (const w of wins) {
    const li = el('li');
    li.append(el('span', w.date), el('b', num(w.score)), el('span', clock(w.time) + (w.gentle ? ` · ${t('Sông hiền')}` : '')));
    list.append(li);
  }
}
