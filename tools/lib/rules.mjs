// Loads the rules scripts for a tool that confirms games (tools/verify, its benchmark): in a
// global object of their own, so that they see none of node's globals nor the tool's, and
// return their `SV`. Never reads a claim.
import vm from 'node:vm';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const GAME = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../game/js');
export const RULES = ['path.js', 'levels.js', 'sim.js', 'rivers.js', 'claim.js'];

// A context made without node's interceptors on its global (DONT_CONTEXTIFY) runs the rules'
// hot loops as fast as the main context; a contextified one, the only kind before it, sends
// every global lookup through them and is several times slower. `contextified` asks for that
// kind, for comparison.
export function loadRules({ files = RULES, contextified = false } = {}) {
  const plain = !contextified && vm.constants && vm.constants.DONT_CONTEXTIFY;
  const context = vm.createContext(plain || {});
  for (const f of files) vm.runInContext(readFileSync(path.join(GAME, f), 'utf8'), context, { filename: f });
  return vm.runInContext('SV', context);
}
