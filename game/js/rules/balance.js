// Solvane rules: the balance table. Lets the automatic player play a level for a set of
// seeds at several skills and sums the games up per skill: wins, the median time of the won
// games, the median score and shot count of all. `tools/balance` and the workshop's "Test"
// both call it, so the same river and seeds give the same table headless and in the page.
// In a page it only defines these; loaded as a module worker it plays a river's games off
// the page's thread, reporting each game as it ends. Never touches the page.
import { levelSky } from './levels.js';
import { riverFromCode, riverLevel } from './rivers.js';
import { Bot } from './bot.js';
import { DT, Game } from './game.js';

// The skills the workshop tests at: a sure hand, a fair one, a beginner's.
export const BALANCE_SKILLS = [1, 0.55, 0.2];

// One headless game. A catalogue level's sky follows from its seed, as in play; a drawn
// river has the sky its maker chose. A game still running after 20 minutes of play counts
// as not won (the step is read at the call: as a worker this script loads before the rules).
export function botGame(level, seed, skill) {
  var cap = Math.round(20 * 60 / DT), sky = levelSky(level, seed);
  var g = new Game(level, { seed: seed, sky: sky });
  var bot = new Bot(g, skill, seed);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < cap) {
    bot.update(DT);
    g.update(DT);
  }
  return { seed: seed, skill: skill, won: g.state === 'won', time: g.time, score: g.score, shots: g.stats.shots };
}

// Game seeds are 1..seeds, every skill in turn: the order both callers deal games in.
export function balanceGames(skills, seeds) {
  var out = [];
  for (var k = 0; k < skills.length; k++) for (var s = 1; s <= seeds; s++) out.push([s, skills[k]]);
  return out;
}

function median(list) {
  if (!list.length) return null;
  var s = list.slice().sort(function (a, b) { return a - b; }), m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// One row per skill, from the games' results in any order.
export function balanceRows(results, skills) {
  return skills.map(function (skill) {
    var mine = results.filter(function (r) { return r.skill === skill; });
    var wins = mine.filter(function (r) { return r.won; });
    return {
      skill: skill, games: mine.length, wins: wins.length,
      time: median(wins.map(function (r) { return r.time; })),
      score: median(mine.map(function (r) { return r.score; })),
      shots: median(mine.map(function (r) { return r.shots; })),
    };
  });
}

// ---------------------------------------------------------------- as a Web Worker
// Asked { code, seeds, skills }, answers { done, total } after every game and then
// { rows }; a code that does not open answers { error }.
if (typeof globalThis.WorkerGlobalScope !== 'undefined') {
  globalThis.onmessage = function (e) {
    var ask = e.data, opened = riverFromCode(ask.code);
    if (opened.error) { globalThis.postMessage({ error: opened.error }); return; }
    var level = riverLevel(opened.river), games = balanceGames(ask.skills, ask.seeds), results = [];
    for (var i = 0; i < games.length; i++) {
      results.push(botGame(level, games[i][0], games[i][1]));
      globalThis.postMessage({ done: i + 1, total: games.length });
    }
    globalThis.postMessage({ rows: balanceRows(results, ask.skills) });
  };
}
