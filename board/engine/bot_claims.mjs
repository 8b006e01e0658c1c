#!/usr/bin/env node
// Prints claims made by the rules' automatic player under node, one a line
// (its name, a tab, the claim's JSON): the claims the engine's test and benchmark replay.
// Only plays games; judges none.
//
//   node board/engine/bot_claims.mjs test     games of several levels, skies and a drawn river
//   node board/engine/bot_claims.mjs bench N  N games of five levels
import { SV, botGame, riverBotGame, seedWithSky } from '../../test/rules/fixtures/sim-games.mjs';

const claimOf = ({ level, seed, sky, log, last }, withSky = true) =>
  (withSky ? { level, seed, sky, log, last } : { level, seed, log, last });

function testGames() {
  const out = [];
  const add = (name, claim) => out.push({ name, claim });
  add('a won game of level 0', claimOf(botGame(0, 4242), false));
  add('a game of level 7 with its sky given', claimOf(botGame(7, 31)));
  for (const kind of [1, 2, 3]) {
    const seed = seedWithSky(14, kind);
    add(`a game of level 14 under sky ${kind} by default`, claimOf(botGame(14, seed), false));
  }
  add('a game of level 21 under a sky other than its own', claimOf(botGame(21, 5, { sky: 3 })));
  // The automatic player wins every level; a game it never shoots in is lost.
  add('a lost game of level 33', { level: 33, seed: 77, log: [], last: 120 * 600 });
  add('a game of level 39 cut short', claimOf(botGame(39, 1234567, { steps: 120 * 40 })));
  // An endless game: the player shoots through four waves, then lets the river run out.
  const endless = new SV.Game(SV.endlessLevel(12), { seed: 31337, sky: SV.skyOf(12, 31337) });
  const bot = new SV.Bot(endless, 1, 5);
  while (endless.state !== 'lost' && endless.nhip < 120 * 400) {
    if (endless.wave < 4) bot.update(SV.DT);
    endless.update(SV.DT);
  }
  add('an endless game on the rivers of level 12', SV.claimOf(endless));
  const river = { ...SV.blankRiver(), name: 'Sông thử', sky: 1 };
  const g = riverBotGame(river, 99);
  add('a game of a drawn river under its own sky', { river: SV.riverCode(river), seed: 99, log: g.nhatKy, last: g.nhip });
  return out;
}

function benchGames(n) {
  const levels = [2, 9, 16, 27, 35], out = [];
  for (let i = 0; i < n; i++) {
    const level = levels[i % levels.length], seed = 1000 + i;
    out.push({ name: `level ${level} seed ${seed}`, claim: claimOf(botGame(level, seed), false) });
  }
  return out;
}

const [what, n] = process.argv.slice(2);
const games = what === 'bench' ? benchGames(Number(n) || 50) : testGames();
for (const g of games) process.stdout.write(`${g.name}\t${JSON.stringify(g.claim)}\n`);
