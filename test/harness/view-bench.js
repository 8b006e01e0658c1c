// The renderer benchmark's page side (tools/bench/view.mjs): a level packed with about 300
// lanterns and one timed case at a time. Loaded into test/harness/view.html. The night's
// light is summed in its worker, as in the game.
(function () {
  'use strict';
  SV.Light.far('../../game/js/draw/light.js');

  // Three serpentine courses that fill the board, so that one game carries ~300 lanterns.
  const rows = (ys, fromLeft) => {
    const pts = [];
    ys.forEach((y, i) => {
      const l2r = (i % 2 === 0) === fromLeft;
      const a = l2r ? 100 : 1180, b = l2r ? 1180 : 100;
      if (i === 0) pts.push([l2r ? -40 : 1320, y]); else pts.push([a, y]);
      pts.push([b, y]);
      if (i < ys.length - 1) pts.push([l2r ? 1230 : 50, y + 25]);
    });
    return pts;
  };
  window.benchLevel = (glow) => {
    const lv = SV.level(22);
    lv.paths = window.benchPaths || (window.benchPaths = [
      new SV.Path(rows([80, 130, 180, 230], true)),
      new SV.Path(rows([285, 335, 385, 435], false)),
      new SV.Path(rows([505, 555, 605, 655], true)),
    ]);
    lv.shooter = [640, 470];
    lv.start = 0.93;
    lv.glow = glow;
    lv.index = 39;
    return lv;
  };
  
  // One case: a fresh game, run through its opening, then FRAMES timed frames. The look is
  // 'day' or 'night', with ' storm' or ' rain' after it for a sky ('storm' alone: a day storm).
  window.bench = async (c, frames, rasterFrames) => {
    const v = drive.view, STEP = 1 / 120;
    const night = c.look.startsWith('night'), sky = /storm/.test(c.look) ? 2 : /rain/.test(c.look) ? 1 : 0;
    v.resize(c.w, c.dpr, 0, 0);
    const lv = benchLevel(night);
    drive.log = [];
    drive.live = true;
    drive.hud = { lives: 3, banked: 0, waveFrom: 0, mouse: { x: 900, y: 300 } };
    drive.game = new SV.Game(lv, { seed: 5, sky, on: drive.listen });
    drive.bot = null;
    v.setLevel(lv);
    v.weather.set(sky);
    const g = drive.game;
    while (g.state === 'intro' && g.time < 30) g.update(STEP);
    if (sky) for (let i = 0; i < 400; i++) v.weather.update(STEP, 0);
    let lanterns = 0;
    g.chains.forEach((ch) => { lanterns += ch.balls.filter((b) => b.s > -40).length; });
  
    const ctx = CanvasRenderingContext2D.prototype, draw = ctx.drawImage;
    const px = () => v.g.getImageData(0, 0, 1, 1);
    // The bare copies one frame makes, with the state each was drawn under.
    let copies = null;
    const recordCopies = () => {
      copies = [];
      ctx.drawImage = function (...a) {
        copies.push({ g: this, a, m: this.getTransform(), alpha: this.globalAlpha, op: this.globalCompositeOperation });
        return draw.apply(this, a);
      };
    };
    const replay = () => {
      for (const c of copies) {
        const x = c.g;
        x.setTransform(c.m);
        x.globalAlpha = c.alpha;
        x.globalCompositeOperation = c.op;
        draw.apply(x, c.a);
      }
      for (const c of copies) { c.g.globalAlpha = 1; c.g.globalCompositeOperation = 'source-over'; }
    };
    const fire = (i) => {
      if (i % 20 === 0 && g.state === 'play') {
        g.shooter.angle = -Math.PI / 2 + 0.6 * Math.sin(i);
        g.shooter.cool = 0;
        g.fire();
      }
      g.update(STEP);
      g.update(STEP);
    };
    for (let i = 0; i < 10; i++) { fire(i); v.draw(g, 2 * STEP, drive.hud); px(); }
    // In the game every frame is a task of its own: let the bitmap copies that the renderer
    // makes of its stamps in the background arrive, as they do after its first frame.
    await new Promise((r) => setTimeout(r, 50));
  
    // The night's light map is a small canvas that Chromium rasterises on this thread as
    // soon as it is drawn into the frame; its share of the recording time is shown apart.
    const light = v.light, shine = light.shine;
    let lit = 0;
    const timedShine = function (...a) { const t = performance.now(); shine.apply(this, a); lit += performance.now() - t; };
    const rec = [], full = [], floor = [], lights = [];
    for (let i = 0; i < frames; i++) {
      fire(i);
      lit = 0;
      light.shine = timedShine;
      const t0 = performance.now();
      v.draw(g, 2 * STEP, drive.hud);
      rec.push(performance.now() - t0);
      delete light.shine;
      lights.push(lit);
      px();
      // Each frame of the game is a task of its own, and the light summing worker answers
      // between them.
      await new Promise((r) => setTimeout(r, 0));
    }
    // Rasterised frames are slow in software: fewer of them. The copies are taken from an
    // untimed frame just before, so that the spy costs the timed frame nothing.
    let nCopies = 0;
    for (let i = 0; i < rasterFrames; i++) {
      fire(i);
      recordCopies();
      v.draw(g, 2 * STEP, drive.hud);
      ctx.drawImage = draw;
      px();
      nCopies = copies.length;

      fire(i);
      let t0 = performance.now();
      v.draw(g, 2 * STEP, drive.hud);
      px();
      full.push(performance.now() - t0);

      t0 = performance.now();
      replay();
      px();
      floor.push(performance.now() - t0);
    }
    drive.live = false;
    const q = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
    return {
      lanterns, copies: nCopies, size: `${v.cv.width}x${v.cv.height}`,
      rec50: q(rec, 0.5), rec95: q(rec, 0.95), lights50: q(lights, 0.5), full50: q(full, 0.5), floor50: q(floor, 0.5),
    };
  };
})();
