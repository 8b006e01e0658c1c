// Loads the rules modules for a tool (tools/verify, tools/balance, their benchmarks) into
// this node process's main context, where the rules' hot loops run at full speed, and returns
// their namespace. Never reads a claim.
export async function loadRules() {
  return import('../../game/js/rules/index.js');
}
