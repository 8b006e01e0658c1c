// The renderer's moments of real games that the picture review draws and the fingerprint
// tool hashes: each runs in the view harness's page with `drive` (test/harness/view-drive.js),
// the rules and the automatic player making every state, and returns whether its moment came.
export const SHOTS = {
  'day-play': () => {
    drive.size(SV.W, 1); drive.start({ level: 5, glow: false, seed: 11 });
    drive.fast((g) => g.state === 'play' && g.time > 12, 60);
    drive.hud.mouse = { x: 820, y: 300 };
    return drive.frames(3, 60, (g) => g.shots.length >= 1 && g.shots[0].y < g.shooter.y - 120);
  },
  'night-play': () => {
    drive.size(SV.W, 1); drive.start({ level: 15, glow: true, seed: 5 });
    drive.fast((g) => g.state === 'play' && g.time > 14, 60);
    return drive.frames(3, 60, (g) => g.shots.length >= 1);
  },
  'firefly-guide': () => {
    drive.size(SV.W, 1);
    return drive.seek({ level: 12, glow: false }, 3, 13, (g) => g.fx.aim > 9, 300)
      && drive.frames(2, 60, (g) => g.shots.length >= 1);
  },
  'pop': () => {
    drive.size(SV.W, 1); drive.start({ level: 3, glow: true, seed: 21 });
    drive.fast((g) => g.state === 'play' && g.time > 10, 60);
    let pops = 0;
    const ok = drive.frames(20, 60, () => { const n = drive.log.filter((e) => e === 'pop').length; if (n > pops) { pops = n; return drive.view.effects.texts.length >= 2; } return false; });
    drive.frames(0.12, 60);
    return ok;
  },
  'storm': () => {
    drive.size(SV.W, 1); drive.start({ level: 19, glow: false, seed: 8, sky: 2 });
    const ok = drive.fast((g, v) => v.weather.bolt && v.weather.bolt.t > 0.05, 120);
    drive.frames(1 / 60, 60);
    return ok;
  },
  'storm-night': () => {
    drive.size(SV.W, 1); drive.start({ level: 13, glow: true, seed: 9, sky: 2 });
    const ok = drive.fast((g, v) => v.weather.bolt && v.weather.bolt.t > 0.12, 120);
    drive.frames(1 / 60, 60);
    return ok;
  },
  'gust': () => {
    drive.size(SV.W, 1); drive.start({ level: 4, glow: false, seed: 2, sky: 3 });
    const ok = drive.fast((g, v) => g.blow !== 0 && Math.abs(v.weather.wind) > 0.8, 200);
    drive.frames(0.3, 60);
    return ok;
  },
  'danger': () => {
    drive.size(SV.W, 1); drive.start({ level: 9, glow: false, seed: 4, skill: null });
    const ok = drive.fast((g) => g.state === 'play' && g.danger > 0.7, 400);
    drive.frames(0.4, 60);
    return ok && drive.game.state === 'play';
  },
  'calm-water': () => {
    drive.size(SV.W, 1);
    const ok = drive.seek({ level: 7, glow: true }, 6, 16, (g) => g.fx.slow > 6, 300);
    drive.frames(0.5, 60);
    return ok;
  },
  'lost': () => {
    drive.size(SV.W, 1); drive.start({ level: 2, glow: false, seed: 12, skill: null });
    const ok = drive.fast((g) => g.state === 'lost', 600);
    drive.frames(0.6, 60);
    return ok;
  },
  'endless-hud': () => {
    drive.size(SV.W, 1); drive.start({ level: 11, glow: false, seed: 13, endless: true, lives: 1 });
    const ok = drive.fast((g) => g.wave >= 2 && g.score - drive.hud.waveFrom > 500, 600);
    drive.frames(1, 60);
    return ok;
  },
  // The phone's larger title, pushed right by six lives, shrinks to end before the tube.
  'endless-hud-phone': () => {
    drive.size(SV.W, 1); drive.view.small = true;
    drive.start({ level: 35, glow: false, seed: 13, endless: true, lives: 6 });
    const ok = drive.fast((g) => g.wave >= 2 && g.score - drive.hud.waveFrom > 300, 900);
    drive.frames(1, 60);
    drive.view.small = false;
    return ok && drive.game.level.name === 'Sông Vàm Cỏ Đông';
  },
  'margins-2560x1080': () => {
    drive.size(1920, 1, 640 / 3, 0); drive.start({ level: 16, glow: true, seed: 14, lives: 5 });
    drive.fast((g) => g.state === 'play' && g.time > 12, 60);
    return drive.frames(3, 60, (g) => g.shots.length >= 1);
  },
  'margins-1280x720': () => {
    drive.size(SV.W, 1); drive.start({ level: 16, glow: true, seed: 14, lives: 5 });
    drive.fast((g) => g.state === 'play' && g.time > 12, 60);
    return drive.frames(3, 60, (g) => g.shots.length >= 1);
  },
};
