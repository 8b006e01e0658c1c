/* Solvane game shell: the progress record, modes, runs and results, the screens and their
   layout, input and the frame loop. Reads the page globals SOLVANE_SAVE, SOLVANE_LANG and
   SOLVANE_REMIND, the shell message handler webkit.messageHandlers.solvane, and from SV the
   rules (Game, Bot, level, skyOf), the renderer (View), the sound engine (Sound), the
   screens of kept runs (Archive) and the texts (t, num, about, setLang). Publishes
   window.SOLVANE.
   The record's rules at the top are pure and load without a page (SV.shell, for tests);
   everything after them runs only when there is a document. */
var SV = globalThis.SV || (globalThis.SV = {});

(function () {
  'use strict';

  // Values of the deployment.
  const MAKER = { name: 'Solvane Studio', site: 'https://solvane.example/' };

  const LEVELS = 40;
  const NIGHTS = 4;

  // ------------------------------------------------------------------ progress record

  function fresh() {
    return { unlocked: 1, best: {}, high: 0, endless: 0, music: 0.6, sfx: 0.8 };
  }

  // The stored text: the shell's global when it set one, else local storage, else "{}".
  // Null when local storage throws: the record then starts from the defaults.
  function storedText(win) {
    if (typeof win.SOLVANE_SAVE === 'string' && win.SOLVANE_SAVE !== '') return win.SOLVANE_SAVE;
    try {
      return win.localStorage.getItem('solvane') || '{}';
    } catch (e) {
      return null;
    }
  }

  function readRecord(text) {
    const rec = fresh();
    try {
      const got = JSON.parse(text);
      // Only an object can be a record; "null", a number or a list leave the defaults.
      if (got && typeof got === 'object' && !Array.isArray(got)) Object.assign(rec, got);
    } catch (e) { /* not JSON: defaults */ }
    return migrate(rec);
  }

  // Records of the older two-night layout: its second night is now the third.
  function migrate(rec) {
    if (rec.nights) return rec;
    if (rec.unlocked > 10) {
      const old = rec.best || {};
      const best = {};
      for (const k of Object.keys(old)) {
        const n = Number(k);
        best[Number.isNaN(n) || n < 10 ? k : String(n + 10)] = old[k];
      }
      if (old[19]) rec.unlocked = 31;
      else if (rec.unlocked > 11 || old[10]) rec.unlocked += 10;
      else rec.unlocked = 11;
      rec.best = best;
    }
    rec.nights = NIGHTS;
    return rec;
  }

  function isOpen(rec, i) {
    return i < rec.unlocked || !!rec.best[i - 1];
  }

  function nextLevel(rec) {
    for (let i = 0; i < LEVELS; i++) if (isOpen(rec, i) && !rec.best[i]) return i;
    for (let i = LEVELS - 1; i >= 0; i--) if (isOpen(rec, i)) return i;
    return 0;
  }

  // Whether level i has a best entry at all: a zero entry is one.
  function hasBest(rec, i) {
    return Object.prototype.hasOwnProperty.call(rec.best, i);
  }

  // Records a win of level i worth `got`; returns whether the level had no entry before.
  function recordWin(rec, i, got) {
    const first = !hasBest(rec, i);
    rec.best[i] = Math.max(rec.best[i] || 0, got);
    if (i < rec.unlocked) rec.unlocked = Math.max(rec.unlocked, Math.min(LEVELS, i + 2));
    return first;
  }

  // 12 points a second under a par of target/22 + 45 s, to the nearest 10.
  function timeBonus(target, time) {
    return Math.max(0, Math.round((target / 22 + 45 - time) * 12 / 10) * 10);
  }

  // The reminder list of the `remind` message, its texts through `t`.
  function schedule(rec, t, levelName) {
    if (rec.remind !== true) return [];
    const n = nextLevel(rec) + 1;
    const second = rec.best[n - 1]
      ? t('Chế độ Vô tận đang chờ kỷ lục mới của bạn.')
      : t('Màn {0}, {1}, vẫn đang chờ bạn.', n, t(levelName(n - 1)));
    return [
      { days: 1, text: t('Đèn lồng lại đang trôi về xoáy nước. Hãy cứu dòng sông!') },
      { days: 3, text: second },
      { days: 7, text: t('Chú rái cá vẫn giữ thuyền cho bạn. Ghé bến sông một lát nhé?') },
    ];
  }

  // Endless mode picks among the levels of the nights already reached.
  function endlessSpan(rec) {
    for (let d = 3; d >= 1; d--) if (isOpen(rec, 10 * d)) return 10 * (d + 1);
    return 10;
  }

  SV.shell = { fresh, storedText, readRecord, isOpen, nextLevel, recordWin, timeBonus, schedule, endlessSpan };

  if (typeof document === 'undefined') return;

  // ------------------------------------------------------------------ page state

  const STEP = 1 / 120;
  const ATTRACT = [12, 5, 15, 3, 19, 13];
  const HAPTIC = new Set(['pop', 'blast', 'won', 'lost']);
  const SKY_SAYS = { 1: 'Trời đổ mưa, nước lên nhanh', 2: 'Giông kéo tới!', 3: 'Nổi gió lớn!' };
  const NIGHT_OPENED = {
    9: 'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.',
    19: 'Đêm ba đã mở: nước nhanh hơn nữa, đèn nhiều màu hơn.',
    29: 'Đêm bốn đã mở: đêm cuối cùng, và nước chảy nhanh nhất.',
  };
  const POWER_TEXT = {
    slow: ['Nước lặng', 'Dòng sông chảy chậm lại'],
    back: ['Gió ngược', 'Đẩy cả dòng đèn lùi về'],
    aim: ['Đom đóm dẫn đường', 'Hiện đường ngắm, đèn bay nhanh'],
    bomb: ['Pháo hoa', 'Nổ lan sang các đèn xung quanh'],
  };

  const $ = (sel) => document.querySelector(sel);
  const root = document.documentElement;
  const stage = $('#stage');
  const cv = $('#cv');
  const { t, num } = SV;

  let touch = false, native = null, canFull = false, canRemind = false;
  let save = null;
  let view = null, sound = null, archive = null;
  let mode = 'attract', modeBefore = null, game = null, bot = null, run = null, backTo = 'menu';
  let same = 0, was = null;
  let screen = null, tab = 0;
  const hud = { lives: 3, banked: 0, waveFrom: 0, mouse: null };
  const keys = new Set();
  let finger = null, last = performance.now(), acc = 0, after = 0, muted = false;
  let sharp = 1, slow = 0, seen = 0, co = '';

  const open = (i) => isOpen(save, i);
  const upNext = () => nextLevel(save);
  const live = () => mode === 'play' && !screen;
  const rint = (n) => Math.floor(Math.random() * n);

  function post(message) {
    try { native.postMessage(message); } catch (e) { /* fire and forget */ }
  }

  // ------------------------------------------------------------------ storing

  function store() {
    const text = JSON.stringify(save);
    if (native) post({ save: text });
    else {
      try { localStorage.setItem('solvane', text); } catch (e) { /* refused: keep playing */ }
    }
    remind();
  }

  function remind() {
    if (canRemind) post({ remind: schedule(save, t, (i) => SV.level(i).name) });
  }

  // ------------------------------------------------------------------ games and runs

  function start(level, opt) {
    game = new SV.Game(level, Object.assign({}, opt, { on: listen }));
    view.setLevel(level);
    if (touch) $('#bars').style.backgroundImage = `url("${view.thumb()}")`;
    hud.waveFrom = 0;
    after = 0;
    acc = 0;
  }

  function attract() {
    mode = 'attract';
    run = null;
    river(null);
    const level = SV.level(ATTRACT[rint(ATTRACT.length)]);
    level.start = 0.55;
    level.glow = Math.random() < 0.5;
    start(level, {});
    bot = new SV.Bot(game, 0.55, rint(1e6));
  }

  // No more than three levels in a row look alike.
  function dark() {
    const night = same >= 3 ? !was : Math.random() < 0.5;
    same = night === was ? same + 1 : 1;
    was = night;
    return night;
  }

  // `daily`, for the daily river, gives the game's seed and sky and keeps it out of the record.
  function play(index, endless, daily) {
    endless = !!endless;
    bot = null;
    mode = 'play';
    if (daily) run = { endless: false, daily, lives: 1, score: 0, index };
    else if (!run || run.endless !== endless || run.daily) run = { endless, lives: endless ? 1 : 3, score: 0, index };
    run.index = index;
    hud.lives = run.lives;
    hud.banked = run.score;
    const level = SV.level(index);
    level.glow = dark();
    if (endless) Object.assign(level, { speed: 36, colors: 4, target: 1800 });
    const seed = daily ? daily.seed : Math.floor(Math.random() * 2 ** 32);
    const sky = daily ? daily.sky : SV.skyOf(index, seed);
    start(level, { endless, seed, sky });
    show(null);
    river(endless ? null : level);
    weather(sky);
  }

  // A new run at `index`: whatever run there was ends.
  function playAnew(index, endless, daily) {
    run = null;
    play(index, endless, daily);
  }

  function river(level) {
    const banner = $('#river');
    if (!level) { banner.hidden = true; banner.classList.remove('show'); return; }
    $('#riverName').textContent = t(level.name);
    $('#riverAbout').textContent = SV.about(level.index);
    banner.hidden = false;
    banner.classList.remove('show');
    void banner.offsetWidth; // restart the animation from its first frame
    banner.classList.add('show');
  }

  function weather(kind) {
    view.weather.set(kind);
    if (SKY_SAYS[kind]) view.say(640, 330, t(SKY_SAYS[kind]), '#cfe2ff', 30, 2.6);
  }

  function changeSky(kind) {
    game.setSky(kind);
    weather(kind);
  }

  function haptic(kind) {
    if (native && touch) post({ haptic: kind });
  }

  function listen(type, data) {
    if (mode === 'attract') {
      if (type !== 'go' && type !== 'full') view.event(type, data);
      return;
    }
    if (HAPTIC.has(type)) haptic(type);
    if (type === 'wave') hud.waveFrom = game.score;
    view.event(type, data);
    sound.event(type, data);
    // Later waves draw their weather as for a random level of nights two to four.
    if (type === 'wave') changeSky(SV.skyOf(10 + rint(30), Math.random() * 1e9));
    if (type === 'lost') after = 2.6;
    else if (type === 'won') after = 2.4;
  }

  // ------------------------------------------------------------------ results

  function finish() {
    const g = game, won = g.state === 'won', i = run.index;
    let title, text = '', main, rows;
    after = 0;
    if (run.daily) {
      ({ title, text, rows } = archive.daily(g, won ? g.score + timeBonus(g.target, g.time) : g.score));
      main = ['Chơi lại', 'dailyPlay'];
    } else if (won) {
      const bonus = timeBonus(g.target, g.time), got = g.score + bonus;
      run.score += got;
      archive.level(g, got, hasBest(save, i) ? save.best[i] : undefined);
      const first = recordWin(save, i, got);
      const lastOne = i === SV.LEVELS - 1;
      title = lastOne ? 'Sông đã yên' : 'Qua màn';
      if (lastOne) text = t('Bạn đã giữ lại solvane trên cả bốn mươi dòng sông, từ Nho Quế tới Cửu Long.');
      else if (first && NIGHT_OPENED[i]) text = t(NIGHT_OPENED[i]);
      rows = [['Điểm màn', g.score], ['Thưởng nhanh tay', bonus], ['Tổng điểm', run.score]];
      main = lastOne ? ['Chọn màn khác', 'levels'] : ['Màn tiếp theo', 'next'];
    } else if (run.endless) {
      run.score = g.score;
      const record = g.score > save.endless;
      save.endless = Math.max(save.endless, g.score);
      title = record ? 'Kỷ lục mới' : 'Đèn đã trôi hết';
      text = t('Bạn trụ được tới con nước thứ {0}.', g.wave);
      rows = [['Điểm', g.score], ['Kỷ lục', save.endless]];
      main = ['Chơi lại', 'again'];
    } else {
      archive.level(g, g.score);
      run.lives -= 1;
      if (run.lives > 0) {
        title = 'Đèn trôi mất rồi';
        text = t('Còn {0} lượt. Màn này bắt đầu lại từ đầu.', run.lives);
        main = ['Thử lại', 'retry'];
      } else {
        title = 'Hết lượt';
        text = t('Bạn vẫn chơi tiếp được từ màn này, nhưng điểm tính lại từ 0.');
        main = ['Chơi lại màn này', 'again'];
      }
      rows = [['Tổng điểm', run.score]];
    }

    const asking = canRemind && won && !run.daily && save.remind == null && (save.asked || 0) < 3;
    $('#ask').hidden = !asking;
    $('#askBtns').hidden = false;
    if (asking) {
      save.asked = (save.asked || 0) + 1;
      $('#askText').textContent = t('Nhắc bạn khi dòng sông cần cứu nhé?');
    }
    rows.push(['Đèn đã nổ', g.stats.popped], ['Dây chuyền dài nhất', g.stats.bestCombo]);
    if (!run.endless && !run.daily) save.high = Math.max(save.high, run.score);
    if (!run.daily) store();

    $('#resTitle').textContent = t(title);
    $('#resText').textContent = text;
    const list = $('#resStats');
    list.textContent = '';
    for (const [label, value] of rows) {
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = t(label);
      dd.textContent = num(value);
      list.append(dt, dd);
    }
    const mainBtn = $('#resMain');
    mainBtn.textContent = t(main[0]);
    mainBtn.dataset.act = main[1];
    $('#resAgain').hidden = !won || !!run.daily;
    archive.result(run.endless);
    show('result');
  }

  function pause() {
    if (live() && game.state !== 'won' && game.state !== 'lost') show('pause');
  }

  function fullscreen() {
    if (native) { post({ fullscreen: true }); return; }
    const d = document;
    const quiet = (p) => { if (p && p.catch) p.catch(() => {}); };
    try {
      if (d.fullscreenElement || d.webkitFullscreenElement) {
        quiet((d.exitFullscreen || d.webkitExitFullscreen).call(d));
        return;
      }
      const ask = root.requestFullscreen || root.webkitRequestFullscreen;
      const p = ask.call(root);
      const landscape = () => {
        if (!touch) return;
        try { quiet(window.screen.orientation.lock('landscape')); } catch (e) { /* not offered */ }
      };
      if (p && p.then) p.then(landscape, () => {});
      else landscape();
    } catch (e) { /* refused */ }
  }

  function reminded(on) {
    save.remind = !!on;
    store();
    remindLabel();
    if (!$('#ask').hidden) {
      $('#askText').textContent = t(on ? 'Đã bật. Bạn tắt được trong Cài đặt.' : 'Chưa bật. Bạn bật được trong Cài đặt.');
      $('#askBtns').hidden = true;
    }
  }

  function remindLabel() {
    $('#remindBtn').textContent = t(save.remind === true ? 'Nhắc chơi: bật' : 'Nhắc chơi: tắt');
  }

  const acts = {
    continue() { playAnew(upNext()); },
    endless() { playAnew(rint(endlessSpan(save)), true); },
    levels() { if (mode === 'play') attract(); show('levels'); },
    level(v) { playAnew(Number(v)); },
    tab(v) { grid(Number(v)); },
    help() { backTo = screen; show('help'); },
    settings() { backTo = screen; show('settings'); },
    back() { show(BACK_OF[screen] || backTo); },
    pause() { pause(); },
    resume() { show(null); },
    restart() {
      if (run.daily) { archive.playDaily(); return; }
      if (!run.endless) run.lives = Math.max(1, run.lives - 1);
      play(run.index, run.endless);
    },
    next() { play(run.index + 1); },
    retry() { play(run.index); },
    again() { playAnew(run.index, run.endless); },
    quit() { attract(); show('menu'); },
    full() { fullscreen(); },
    lang() {
      save.lang = SV.lang === 'en' ? 'vi' : 'en';
      SV.setLang(save.lang);
      powers();
      store();
      show('settings');
    },
    privacy() { post({ privacy: true }); },
    site() {
      if (native) post({ site: true });
      else window.open(MAKER.site, '_blank', 'noopener');
    },
    remind() {
      if (save.remind === true) reminded(false);
      else post({ remindAsk: true });
    },
    remindNo() {
      save.remind = false;
      store();
      $('#ask').hidden = true;
    },
  };

  // ------------------------------------------------------------------ screens

  function show(name) {
    screen = name || null;
    for (const s of document.querySelectorAll('.screen')) s.hidden = s.dataset.screen !== screen;
    const on = live();
    $('#pauseBtn').hidden = !on;
    $('#fullBtn').hidden = !(canFull && (on || screen === 'menu'));
    stage.classList.toggle('aiming', on);
    sound.playing = on || mode === 'watch';
    if (!on) hud.mouse = null;
    if (screen === 'menu') {
      $('#continueBtn').textContent = save.unlocked > 1 ? t('Chơi tiếp màn {0}', upNext() + 1) : t('Chơi');
      $('#bestLine').textContent = save.high || save.endless
        ? t('Điểm cao nhất {0}. Vô tận {1}.', num(save.high), num(save.endless)) : '';
    } else if (screen === 'levels') {
      grid(tab);
    } else if (screen === 'settings') {
      remindLabel();
      $('#music').value = save.music;
      $('#sfx').value = save.sfx;
      $('#langBtn').textContent = SV.lang === 'en' ? 'Tiếng Việt' : 'English';
    }
    const main = screen && $(`[data-screen="${screen}"] .main`);
    if (main) main.focus({ preventScroll: true });
  }

  function grid(n) {
    tab = n;
    for (const b of document.querySelectorAll('.tabs [data-act="tab"]')) {
      b.setAttribute('aria-selected', Number(b.dataset.v) === n ? 'true' : 'false');
    }
    const box = $('#grid');
    box.textContent = '';
    for (let i = 10 * n; i < 10 * n + 10; i++) {
      const level = SV.level(i);
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.act = 'level';
      b.dataset.v = String(i);
      b.disabled = !open(i);
      const blurb = document.createElement('i');
      blurb.textContent = SV.about(i);
      const status = document.createElement('small');
      status.textContent = !open(i) ? t('Chưa mở')
        : hasBest(save, i) ? t('Cao nhất {0}', num(save.best[i])) : t('Chưa qua');
      b.append(thumbnail(level), `${i + 1}. ${t(level.name)}`, blurb, status);
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.append(b, ...archive.gridButtons(i));
      box.append(cell);
    }
  }

  // Day on the left, night on the right of a slanted cut: the look is chosen only at start.
  function thumbnail(level) {
    const c = SV.makeCanvas(320, 180);
    const g = c.getContext('2d');
    g.scale(0.25, 0.25);
    g.lineCap = 'round';
    g.lineJoin = 'round';
    thumbPass(g, level, false);
    g.save();
    g.beginPath();
    g.moveTo(800, 0);
    g.lineTo(1280, 0);
    g.lineTo(1280, 720);
    g.lineTo(480, 720);
    g.closePath();
    g.clip();
    thumbPass(g, level, true);
    g.restore();
    g.fillStyle = '#ead9a4';
    g.beginPath();
    g.arc(level.shooter[0], level.shooter[1], 42, 0, 2 * Math.PI);
    g.fill();
    return c;
  }

  function thumbPass(g, level, night) {
    const T = SV.THEMES[level.theme];
    g.fillStyle = T.land[1];
    g.fillRect(0, 0, 1280, 720);
    if (night) {
      g.fillStyle = 'rgba(6,8,34,.72)';
      g.fillRect(0, 0, 1280, 720);
    }
    const strokes = [
      [74, night ? '#070a24' : T.edge],
      [58, night ? '#16235c' : T.water[1]],
      [16, `rgba(${T.foam},${night ? 0.22 : 0.6})`],
    ];
    for (const [width, colour] of strokes) {
      g.lineWidth = width;
      g.strokeStyle = colour;
      for (const p of level.paths) {
        SV.tracePath(g, p);
        g.stroke();
      }
    }
    g.fillStyle = '#05060f';
    for (const p of level.paths) {
      g.beginPath();
      g.arc(p.end.x, p.end.y, 44, 0, 2 * Math.PI);
      g.fill();
    }
    if (!night) return;
    g.globalCompositeOperation = 'lighter';
    const o = {};
    for (const p of level.paths) {
      let j = level.index;
      for (let s = 60; s < p.len; s += 92) {
        p.at(s, o);
        SV.drawLight(g, o.x, o.y, j % 5, 120, 0.8);
        SV.drawCore(g, o.x, o.y, j % 5, 30, 0.6);
        j += 1 + ((7 * j) % 3);
      }
    }
    SV.drawLight(g, level.shooter[0], level.shooter[1], SV.LAMP, 170, 0.6);
    g.globalCompositeOperation = 'source-over';
  }

  function powers() {
    const list = $('#powers');
    list.textContent = '';
    SV.POWERS.forEach((kind, k) => {
      const c = SV.makeCanvas(80, 80);
      const g = c.getContext('2d');
      g.scale(2, 2);
      SV.drawBall(g, 20, 20, k, 0.6, 0, 0.9);
      SV.drawPowerIcon(g, kind, 20, 20, 0);
      const text = document.createElement('div');
      const about = document.createElement('small');
      text.textContent = t(POWER_TEXT[kind][0]);
      about.textContent = t(POWER_TEXT[kind][1]);
      text.append(about);
      const item = document.createElement('li');
      item.append(c, text);
      list.append(item);
    });
  }

  function layout() {
    const W = window.innerWidth, H = window.innerHeight;
    co = W + 'x' + H;
    const w = Math.min(W, H * 16 / 9);
    stage.style.width = w + 'px';
    stage.style.height = (w * 9) / 16 + 'px';
    stage.style.fontSize = w / 80 + 'px';
    const compact = touch && w / 80 < 12;
    root.classList.toggle('compact', compact);
    view.small = compact;
    const px = w / 1280;
    let mx = 0, my = 0;
    if (W > H) {
      mx = Math.min(480, (W / px - 1280) / 2);
      my = Math.min(260, (H / px - 720) / 2);
    }
    stage.style.setProperty('--mx', mx * px + 'px');
    stage.style.setProperty('--my', my * px + 'px');
    view.resize(w, (window.devicePixelRatio || 1) * sharp, mx, my);
  }

  // ------------------------------------------------------------------ input

  function boardPoint(e) {
    const r = cv.getBoundingClientRect();
    const { mx, my } = view;
    return {
      x: ((e.clientX - r.left) / r.width) * (1280 + 2 * mx) - mx,
      y: ((e.clientY - r.top) / r.height) * (720 + 2 * my) - my,
    };
  }

  const nearBoat = (p) => SV.dai(p.x - game.shooter.x, p.y - game.shooter.y) < 60;

  // The mouse aims wherever it moves, with the aim ring; a finger only while it is the aiming one.
  function onPointerMove(e) {
    const mouse = e.pointerType === 'mouse';
    if (!live() || (!mouse && e.pointerId !== finger)) return;
    const p = boardPoint(e);
    hud.mouse = mouse ? p : null;
    game.aimAt(p.x, p.y);
  }

  function onPointerDown(e) {
    sound.unlock();
    if (!live()) return;
    const p = boardPoint(e);
    if (e.pointerType === 'mouse') {
      if (e.button === 2) { game.swap(); return; }
      game.aimAt(p.x, p.y);
      if (e.button === 0) game.fire();
      return;
    }
    if (finger !== null) return;
    if (e.button === 2 || nearBoat(p)) { game.swap(); return; }
    game.aimAt(p.x, p.y);
    finger = e.pointerId;
  }

  function onPointerUp(e) {
    if (e.pointerType === 'mouse' || e.pointerId !== finger) return;
    finger = null;
    const p = boardPoint(e);
    if (live() && !nearBoat(p)) {
      game.aimAt(p.x, p.y);
      game.fire();
    }
  }

  function onPointerCancel(e) {
    if (e.pointerId === finger) finger = null;
  }

  const FMPX = new Set(['f', 'm', 'p', 'x']);
  const BACKS = new Set(['help', 'settings', 'levels', 'best', 'daily']);
  const BACK_OF = { levels: 'menu', best: 'levels', daily: 'menu' };

  function onKeyDown(e) {
    if (e.metaKey || e.ctrlKey) return;
    const k = (e.key || '').toLowerCase();
    if (FMPX.has(k)) e.preventDefault();
    if (k === 'f') { fullscreen(); return; }
    if (k === 'm') {
      muted = !muted;
      if (muted) sound.setVolumes(0, 0);
      else sound.setVolumes(save.music, save.sfx);
      return;
    }
    if (mode === 'watch') {
      if (k === ' ') e.preventDefault();
      archive.key(k);
      return;
    }
    if (k === 'p' || k === 'escape') {
      e.preventDefault();
      if (!screen) pause();
      else if (screen === 'pause') show(null);
      else if (BACKS.has(screen)) acts.back();
      return;
    }
    if (!live()) return;
    sound.unlock();
    if (k === ' ') {
      e.preventDefault();
      if (!e.repeat) game.fire();
    } else if (k === 'x') {
      if (!e.repeat) game.swap();
    } else if (k === 'arrowleft' || k === 'arrowright') {
      e.preventDefault();
      keys.add(k);
      hud.mouse = null;
    }
  }

  function onKeyUp(e) {
    keys.delete((e.key || '').toLowerCase());
  }

  function onClick(e) {
    const el = e.target.closest('[data-act]');
    if (!el || el.disabled) return;
    sound.unlock();
    sound.event('ui');
    acts[el.dataset.act](el.dataset.v);
    el.blur();
  }

  function onSlider(e) {
    save[e.target.id] = Number(e.target.value);
    muted = false;
    sound.setVolumes(save.music, save.sfx);
    store();
  }

  function onVisibility() {
    if (document.hidden) {
      pause();
      if (sound.ac) sound.ac.suspend().catch(() => {});
    } else {
      sound.wake();
    }
  }

  // ------------------------------------------------------------------ frame loop

  function turn() {
    if (!keys.size || !live()) return;
    game.shooter.angle += (keys.has('arrowright') ? 2.1 : -2.1) * STEP;
  }

  function tick(now) {
    if (touch) pace(now - last);
    const dt = Math.min(0.05, (now - last) / 1000);
    last = now;
    if (window.innerWidth + 'x' + window.innerHeight !== co) layout();
    // A replay being watched steps itself and takes the board; the game behind it waits.
    const watch = archive.watching;
    if (watch) {
      watch.frame(dt);
      watch.show();
    }
    const running = !watch && (mode === 'attract' || !screen);
    if (running) {
      acc += dt;
      while (acc >= STEP) {
        turn();
        if (bot) bot.update(STEP);
        game.update(STEP);
        acc -= STEP;
      }
      if (mode === 'attract' && (game.state === 'won' || (game.state === 'lost' && game.chains.every((c) => !c.balls.length)))) {
        attract();
      }
      if (after) {
        after -= dt;
        if (after <= 0) { after = 0; finish(); }
      }
    }
    const w = view.weather, shown = watch ? watch.game : game;
    sound.rain(live() || watch ? w.wet * (w.storm ? 1 : 0.65) : 0);
    sound.danger = mode === 'play' || watch ? shown.danger : 0;
    view.draw(shown, watch || running || screen === 'result' ? dt : 0, watch ? watch.hud : mode === 'play' ? hud : null);
    requestAnimationFrame(tick);
  }

  // Lowers the canvas resolution on touch devices that draw under 40 frames a second.
  function pace(ms) {
    if (!live() || ms > 250) { slow = 0; seen = 0; return; }
    slow += ms;
    seen += 1;
    if (slow < 1500) return;
    if (slow / seen > 25 && sharp > 0.5) {
      sharp = Math.max(0.5, sharp * 0.8);
      layout();
    }
    slow = 0;
    seen = 0;
  }

  // ------------------------------------------------------------------ start-up

  function senseTouch() {
    touch = window.matchMedia('(pointer: coarse)').matches;
    root.classList.toggle('touch', touch);
  }

  function loadSave() {
    save = readRecord(storedText(window));
  }

  function senseShell() {
    try { native = window.webkit.messageHandlers.solvane || null; } catch (e) { native = null; }
    if (native && typeof native.postMessage !== 'function') native = null;
    canRemind = !!native && !!window.SOLVANE_REMIND;
    canFull = !native && !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
    root.classList.toggle('canfull', canFull);
  }

  function setLanguage() {
    SV.setLang(save.lang || window.SOLVANE_LANG || 'vi');
  }

  function makeEngines() {
    view = new SV.View(cv);
    sound = new SV.Sound();
    view.canFull = canFull;
    view.weather.boom = (data) => sound.event('thunder', data);
    sound.setVolumes(save.music, save.sfx);
    archive = new SV.Archive({
      view, sound,
      native: () => native,
      show,
      screen: () => screen,
      playing: live,
      enterWatch() { modeBefore = mode; mode = 'watch'; },
      leaveWatch,
      playDaily: (d) => playAnew(d.level, false, d),
    });
    Object.assign(acts, archive.acts);
  }

  // Back from watching a run: the game that was on the board before takes it again.
  function leaveWatch(back) {
    mode = modeBefore;
    view.setLevel(game.level);
    view.weather.set(game.sky);
    show(back);
  }

  function firstLayout() {
    layout();
    window.addEventListener('resize', layout);
  }

  function firstLists() {
    tab = Math.floor(upNext() / 10);
    powers();
  }

  function wire() {
    $('#makerName').textContent = MAKER.name;
    $('#makerHost').textContent = new URL(MAKER.site).host;
    $('#remindBtn').hidden = !canRemind;
    $('#privacyBtn').hidden = !(native && touch);
    stage.addEventListener('click', onClick);
    $('#music').addEventListener('input', onSlider);
    $('#sfx').addEventListener('input', onSlider);
    window.addEventListener('pointermove', onPointerMove);
    cv.addEventListener('pointerdown', onPointerDown);
    cv.addEventListener('pointerup', onPointerUp);
    cv.addEventListener('pointercancel', onPointerCancel);
    window.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', () => { keys.clear(); pause(); });
    document.addEventListener('visibilitychange', onVisibility);
  }

  function publish() {
    window.SOLVANE = {
      get game() { return game; },
      play,
      show,
      pause,
      wake: () => sound.wake(),
      save: () => save,
      archive,
      finish,
      reminded,
      view,
      weather: changeSky,
      Bot: SV.Bot,
      setBot(b) { bot = b || null; },
    };
  }

  function firstScreen() {
    attract();
    show('menu');
    remind();
  }

  senseTouch();
  loadSave();
  senseShell();
  setLanguage();
  makeEngines();
  firstLayout();
  firstLists();
  wire();
  publish();
  firstScreen();
  requestAnimationFrame(tick);
})();
