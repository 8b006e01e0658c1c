// Publishes every module's members (sv.js) as `SV` on the page's global object before the
// shell starts, for tests and tools that read it from outside; nothing in the game reads it.
// Each member reads the module's live binding; a harness may add members of its own.
import * as members from './sv.js';

const SV = {};
for (const k of Object.keys(members)) Object.defineProperty(SV, k, { get: () => members[k], enumerable: true });
globalThis.SV = SV;
