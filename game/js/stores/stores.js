// Where the page's three stores (the progress record, the played runs, the drawn rivers) are
// written, and that one window writes them at a time. A store's text goes to the shell's
// message handler (the launcher's bootstrap or an app shell), which answers later with the
// `solvane:stored` event, or on plain hosting to local storage. Every window of the game in
// one browser says on a broadcast channel that it has opened; a window that hears a newer one
// holds every write from then on, since two windows writing whole records would undo each
// other's progress, and tells its shell, which says so and offers to load the page again. A
// window in another browser profile hears no channel: there the launcher refuses a write
// based on a record older than the stored one (cause 'stale'), and the window is held alike.
// Knows no store's contents and no screen.

var held = false;

// The shell's message handler, or null on plain hosting.
function shell(win) {
  var h = null;
  try { h = win.webkit.messageHandlers.solvane || null; } catch (e) { h = null; }
  return h && typeof h.postMessage === 'function' ? h : null;
}

// Writes store `name`'s text: to the shell when there is one (null: its answer comes as the
// event), else to local storage under `key`. Otherwise { ok, cause }, cause 'full', 'other'
// or 'elsewhere' (held: another window plays).
function put(win, name, key, text) {
  if (held) return { ok: false, cause: 'elsewhere' };
  var h = shell(win);
  if (h) {
    var m = {};
    m[name] = text;
    try {
      h.postMessage(m);
      return null;
    } catch (e) {
      return { ok: false, cause: 'other' };
    }
  }
  try {
    win.localStorage.setItem(key, text);
    return { ok: true };
  } catch (e) {
    return { ok: false, cause: e && e.name === 'QuotaExceededError' ? 'full' : 'other' };
  }
}

// Says this window has opened; `onHeld(why)` runs once, when a newer window of the game
// opens ('newer') or a write was refused as older than what another window stored
// ('stale'). Without a broadcast channel only the refused write holds.
function solo(win, onHeld) {
  win.addEventListener('solvane:stored', function (e) {
    if (held || !e.detail || e.detail.cause !== 'stale') return;
    held = true;
    onHeld('stale');
  });
  if (typeof win.BroadcastChannel !== 'function') return;
  var ch;
  try { ch = new win.BroadcastChannel('solvane-window'); } catch (e) { return; }
  ch.onmessage = function (e) {
    if (held || !e.data || e.data.opened !== true) return;
    held = true;
    onHeld('newer');
  };
  ch.postMessage({ opened: true });
}

export const stores = {
  shell: shell,
  put: put,
  solo: solo,
  get held() { return held; },
};
