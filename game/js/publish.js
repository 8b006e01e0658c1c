// Publishes every module's members (sv.js) as `SV` on the page's global object before the
// shell starts, for tests and tools that read it from outside; nothing in the game reads it.
// Each member reads the module's live binding; a harness may add members of its own. Writing
// a member throws, even from sloppy code, since it could never reach the module's binding
// (setLang, setPalette and the rest are the ways to change one).
import * as members from './sv.js';

const SV = {};
for (const k of Object.keys(members)) {
  Object.defineProperty(SV, k, {
    get: () => members[k],
    set() { throw new TypeError(`SV.${k} is read-only: a module's member changes only through the module's own calls`); },
    enumerable: true,
  });
}
globalThis.SV = SV;
