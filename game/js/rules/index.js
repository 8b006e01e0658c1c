// Every member of the rules, in one namespace: what a server, a tool or an engine without a
// page loads (the board's bundle, tools/verify, the engine tests). Holds nothing of its own.
export * from './path.js';
export * from './levels.js';
export * from './game.js';
export * from './bot.js';
export * from './check.js';
export * from './rivers.js';
export * from './claim.js';
export * from './balance.js';
