// Gamepad input: reads the pads of the standard mapping once a frame through the Gamepad API
// and turns them into a stick direction and named presses. Owns which pads are present and
// the held buttons' repeat; reads navigator.getGamepads and the connect and disconnect events.
// Never touches the game, the screens or the page: the shell decides what a press means there.

// Standard-mapping button index → the press it gives. A and B mean "fire / choose" and
// "swap / back" by where the player is; the shoulders (lb, rb) swap in play, the right
// trigger fires; X and Y serve the watch screen.
var BUTTONS = [[0, 'a'], [1, 'b'], [2, 'x'], [3, 'y'], [4, 'lb'], [5, 'rb'], [7, 'fire'], [9, 'start'],
  [12, 'up'], [13, 'down'], [14, 'left'], [15, 'right']];
// Presses that repeat while held, for moving through the screens.
var REPEATS = { up: true, down: true, left: true, right: true };
var DEAD = 0.35, FIRST = 0.42, AGAIN = 0.14;

function down(b) { return !!b && (b.pressed || b.value > 0.5); }

class Pad {
  constructor(win) {
    this.win = win;
    this.present = false;
    // Set by the shell: called with `present` whenever a pad comes or goes.
    this.onChange = null;
    // This frame's stick (x, y in -1..1, both 0 inside the dead zone) and new presses.
    this.x = 0;
    this.y = 0;
    this.presses = [];
    this.held = {};
    var self = this;
    function changed() { self.sense(); }
    win.addEventListener('gamepadconnected', changed);
    win.addEventListener('gamepaddisconnected', changed);
    this.sense();
  }

  pads() {
    var nav = this.win.navigator, list;
    try { list = nav.getGamepads ? nav.getGamepads() : []; } catch (e) { list = []; }
    return list || [];
  }

  sense() {
    var list = this.pads(), any = false;
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].connected !== false) any = true;
    if (any === this.present) return;
    this.present = any;
    if (!any) this.held = {};
    if (this.onChange) this.onChange(any);
  }

  // Reads every pad; dt (seconds) ages the held buttons' repeat.
  poll(dt) {
    this.presses.length = 0;
    this.x = 0;
    this.y = 0;
    if (!this.present) return;
    var list = this.pads(), now = {}, i, k;
    for (i = 0; i < list.length; i++) {
      var p = list[i];
      if (!p || p.connected === false) continue;
      for (k = 0; k < BUTTONS.length; k++) if (down(p.buttons[BUTTONS[k][0]])) now[BUTTONS[k][1]] = true;
      var ax = p.axes || [];
      for (var s = 0; s < 4 && !this.x && !this.y; s += 2) {
        var x = ax[s] || 0, y = ax[s + 1] || 0;
        if (x * x + y * y >= DEAD * DEAD) { this.x = x; this.y = y; }
      }
    }
    for (var name in now) {
      var h = this.held[name];
      if (h === undefined) { this.presses.push(name); this.held[name] = FIRST; }
      else if (REPEATS[name]) {
        h -= dt;
        if (h <= 0) { this.presses.push(name); h = AGAIN; }
        this.held[name] = h;
      }
    }
    for (name in this.held) if (!now[name]) delete this.held[name];
  }
}

export { Pad };
