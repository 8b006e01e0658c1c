// The replay part of tools/fingerprint: games of the automatic player over every catalogue
// level, the endless mode, drawn rivers and daily rivers, each played, turned into its claim
// and replayed by the claim check (SV.phatLai underneath), under node, gjs and jsc. Each
// engine prints the texts to hash; node hashes them. Owns the table of games only; loads
// the rules through test/lib/engines.mjs and never reads a game script itself.
import { createHash } from 'node:crypto';
import { runInLater, ENGINES } from '../../test/lib/engines.mjs';

// Every name this part gives starts so.
export const REPLAY = 'replay/';

// Games besides one per catalogue level (those are made in the engine from the catalogue, so
// the table cannot fall behind it). `sky` null: the sky the level and seed give.
//   level: catalogue index; endless: true plays its rivers endlessly; river: 'level:I' (the
//   workshop's copy of level I) or 'blank' (the workshop's new river), with `sky` its own;
//   daily: a UTC date. `minutes`: the cap on game time (an endless game never wins).
export const EXTRA = [
  ...[[5, 1], [5, 2], [5, 3], [17, 0], [17, 2], [29, 1], [29, 3], [38, 2]].map(([level, sky]) => ({ level, sky, seed: 500 + level })),
  { level: 0, endless: true, seed: 77, sky: null, minutes: 3 },
  { level: 21, endless: true, seed: 9, sky: null, minutes: 3 },
  { river: 'level:12', sky: 2, seed: 31 },
  { river: 'blank', sky: 3, seed: 4 },
  { daily: '2027-01-02' },
  { daily: '2027-03-15' },
  { daily: '2028-02-29' },
];

// Runs in each engine after the rules. Prints one line per game: name TAB part TAB text.
const SNIPPET = String.raw`
var ROWS = __ROWS__;
for (var i = 0; i < SV.LEVELS; i++) ROWS.unshift({ level: SV.LEVELS - 1 - i, seed: 1000 + 37 * (SV.LEVELS - 1 - i), sky: null });
var chains = [];
// A value as text: chains by their index in the game, nested records to a depth of three.
function enc(v, depth) {
  if (v === null || typeof v !== 'object') return typeof v === 'function' ? 'fn' : JSON.stringify(v === undefined ? null : v);
  var c = chains.indexOf(v);
  if (c >= 0) return 'chain' + c;
  if (depth >= 3) return '#';
  if (Array.isArray(v) || ArrayBuffer.isView(v)) {
    var a = [];
    for (var k = 0; k < v.length; k++) a.push(enc(v[k], depth + 1));
    return '[' + a.join(',') + ']';
  }
  var out = [];
  for (var key in v) if (Object.prototype.hasOwnProperty.call(v, key) && key !== 'path') out.push(key + ':' + enc(v[key], depth + 1));
  return '{' + out.join(',') + '}';
}
// The boat's aim between shots is the player's, eased through Math.atan2, whose last bit
// differs between engines; the rules only ever take it rounded to the log's unit.
function stateOf(g) {
  var sh = g.shooter;
  return enc({
    state: g.state, nhip: g.nhip, time: g.time, score: g.score, wave: g.wave, sky: g.sky, speed: g.speed,
    colors: g.colors, target: g.target, ended: g.ended, streak: g.streak, stats: g.stats, fx: g.fx,
    danger: g.danger, blow: g.blow, lotus: g.lotus, shooter: { x: sh.x, y: sh.y, angle: Math.round(sh.angle * SV.GOC), cool: sh.cool, cur: sh.cur, next: sh.next },
    shots: g.shots, balls: g.chains.map(function (c) { return c.balls; }),
  }, -1);
}
function levelOf(r) {
  if (r.daily) return SV.claimLevel({ river: SV.daily(r.daily).river });
  if (r.river) {
    var d = r.river === 'blank' ? SV.blankRiver() : SV.riverOfLevel(+r.river.slice(6));
    d.sky = r.sky;
    return SV.riverLevel(d);
  }
  return r.endless ? SV.endlessLevel(r.level) : SV.level(r.level);
}
for (var n = 0; n < ROWS.length; n++) {
  var r = ROWS[n], level = levelOf(r), seed = r.seed, sky = r.sky;
  if (r.daily) { var day = SV.daily(r.daily); seed = day.seed; sky = day.sky; }
  if (sky === null || sky === undefined) sky = SV.levelSky(level, seed);
  // Named by the row, never by what the rules work out from it (a daily's seed, a default
  // sky): a change there shows as a changed hash, not as a game gone and another new.
  var name = r.daily ? 'daily-' + r.daily : r.river ? 'river-' + r.river.replace(':', '-') : (r.endless ? 'endless-' : 'level-') + ('0' + r.level).slice(-2);
  if (!r.daily) name += '/seed-' + r.seed + (r.sky === null || r.sky === undefined ? '' : '/sky-' + r.sky);
  var events = [], g = new SV.Game(level, { seed: seed, sky: sky, on: function (type, data) { events.push(g.nhip + ' ' + type + ' ' + enc(data, 0)); } });
  chains = g.chains;
  var bot = new SV.Bot(g, 1, 7), cap = 120 * 60 * (r.minutes || 10);
  while (g.state !== 'won' && g.state !== 'lost' && g.nhip < cap) { bot.update(SV.DT); g.update(SV.DT); chains = g.chains; }
  var claim = SV.claimOf(g);
  if (r.daily) claim.daily = r.daily;
  var result = SV.replayClaim(claim), heard = [];
  var rerun = new SV.Rerun(claim, function (type, data) { heard.push(rerun.game.nhip + ' ' + type + ' ' + enc(data, 0)); });
  chains = rerun.game.chains;
  rerun.runTo(claim.last);
  print(name + '\tevents\t' + events.join('\n').replace(/[\t\n]/g, '|'));
  print(name + '\tstate\t' + stateOf(g));
  print(name + '\treplay-events\t' + heard.join('\n').replace(/[\t\n]/g, '|'));
  print(name + '\treplay-state\t' + stateOf(rerun.game));
  print(name + '\tclaim\t' + JSON.stringify(claim));
  print(name + '\tscore\t' + JSON.stringify({ result: result, total: result && SV.claimTotal(claim, result), game: g.score }));
}
`;

const sha = (text) => createHash('sha256').update(text).digest('hex');

// { hashes: { 'replay/NAME/PART': hex }, disagree: [text] }: node's hashes, and every
// game part on which gjs or jsc differs from node.
export async function replayHashes() {
  const code = SNIPPET.replace('__ROWS__', JSON.stringify(EXTRA));
  const outs = await Promise.all(ENGINES.map((e) => runInLater(e, code, undefined, { timeout: 600000 })));
  const byEngine = outs.map((out) => {
    const got = {};
    for (const line of out.split('\n')) {
      if (!line) continue;
      const [name, part, text] = line.split('\t');
      got[`${REPLAY}${name}/${part}`] = sha(text);
    }
    return got;
  });
  const [node] = byEngine, disagree = [];
  ENGINES.forEach((engine, i) => {
    for (const key of new Set([...Object.keys(node), ...Object.keys(byEngine[i])])) {
      if (byEngine[i][key] !== node[key]) disagree.push(`${engine} differs from node on ${key}`);
    }
  });
  return { hashes: node, disagree };
}
