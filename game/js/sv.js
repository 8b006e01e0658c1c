// Every module's members but the shell's, in one namespace: the object the page publishes as
// `SV` for tests and tools that drive it from outside. Nothing in the game reads it.
export * from './rules/index.js';
export * from './texts/i18n.js';
export * from './stores/stores.js';
export * from './stores/record.js';
export * from './stores/runs.js';
export * from './stores/keep.js';
export * from './stores/world.js';
export * from './draw/art.js';
export * from './draw/scene.js';
export * from './draw/boat.js';
export * from './draw/weather.js';
export * from './draw/hud.js';
export * from './draw/effects.js';
export * from './draw/pace.js';
export * from './draw/light.js';
export * from './draw/view.js';
export * from './draw/audio.js';
export * from './screens/gamepad.js';
export * from './screens/replay.js';
export * from './screens/archive.js';
export * from './screens/boards.js';
export * from './screens/workshop.js';
