/* Solvane game shell: wires the progress record, the rules, the renderer and the sound
   together, and holds modes, runs and results, the screens and their layout, input and the
   frame loop. Reads from SV the record (record), the rules (Game, Bot, level, skyOf and the
   level counts), the renderer (View, makeThumbnail and the art it draws power icons with),
   the quality step (Pace), the sound engine (Sound), the gamepad reader (Pad), the screens of
   kept runs (Archive, which keeps the run store), the river workshop (Workshop) and the texts
   (t, num, about, setLang, firstLang). Publishes window.SOLVANE.

   Messages between the page and the shell around it. With a shell, the page posts each
   message as one object to the handler webkit.messageHandlers.solvane, which the launcher's
   bootstrap defines and an app shell injects; with none (plain web hosting) it does what it
   can itself: the record goes to local storage ('solvane'), the maker's site opens in a new
   tab, full screen comes from the Fullscreen API, and the other messages are not sent.

     {runs: text}         every store of the kept runs (runs.js), as its JSON text
                          launcher: POSTs it to `runs`, which writes runs.json, as for save
                          app shell: keeps it and hands it back as SOLVANE_RUNS
                          plain hosting: local storage ('solvane-runs')
     {save: text}         every store of the record, as its JSON text
                          launcher: POSTs it to `save` (one write in flight, a newer text
                          replacing one still waiting), which writes save.json, then tells the
                          page how that went with the solvane:stored event (below)
                          app shell: keeps it and hands it back as SOLVANE_SAVE at its next start
     {rivers: text}       every store of the workshop's rivers (keep.js), as its JSON text
                          launcher: POSTs it to `rivers`, which writes rivers.json, and answers
                          with solvane:stored as for save; app shell: keeps it and hands it back
                          as SOLVANE_RIVERS
     {world: text}        every store of the world board's address, player and outbox (world.js)
                          launcher: POSTs it to `world`, which writes world.json, and answers with
                          solvane:stored as for save; app shell: keeps it and hands it back as
                          SOLVANE_WORLD; plain hosting: local storage ('solvane-world')
     {site: true}         the maker button
                          launcher: opens the maker's site in a new window
                          app shell: opens the maker's site outside the app
     {fullscreen: true}   F and the full-screen buttons
                          launcher: toggles the document's full screen; app shell: its window's
     {haptic: kind}       pop, blast, won and lost, on a touch device only
                          launcher: none; app shell: a short vibration
     {remind: list}       at start and after every store, when the shell set SOLVANE_REMIND;
                          list is [{days, text}], empty while reminders are off
                          launcher: none (never sets SOLVANE_REMIND); app shell: replaces the
                          reminders it has scheduled
     {remindAsk: true}    the player turns reminders on
                          launcher: none; app shell: asks the device for leave, then calls
                          SOLVANE.reminded(on)
     {privacy: true}      the privacy button, shown on a touch device with a shell
                          launcher: none; app shell: shows its privacy policy

   What the page receives, before its scripts run or later:
     SOLVANE_SAVE         the stored record's text; the launcher's is save.json, or "{}" when
                          that is missing or not JSON (a damaged file is first set aside as
                          save.json.damaged-<time>)
     SOLVANE_RUNS         the kept runs' text: the launcher's runs.json, or "{}"
     SOLVANE_RIVERS       the rivers store's text (rivers.json), as SOLVANE_SAVE is the record's
     SOLVANE_WORLD        the world store's text (world.json), as SOLVANE_SAVE is the record's
     SOLVANE_BOARD_URL    launcher: the world board given at start (--board, SOLVANE_BOARD), which
                          the settings can't change; the page's policy lets it reach that board
                          alone, or with none given the one world.json names
     SOLVANE_HEALED       launcher: what reading the stores healed, by store ('save', 'runs',
                          'rivers'): 'restored' (a damaged file set aside, its backup in its
                          place) or 'afresh' (set aside with no sound backup); said at start
     SOLVANE_LANG         app shell: the device's language, for a record that has none;
                          with neither, the browser's preferred languages decide
     SOLVANE_REMIND       app shell: true when it can schedule reminders
     SOLVANE.reminded(on) app shell: the answer to remindAsk
     solvane:stored       a window event after each save, detail {store: 'save', ok,
                          cause: 'full' | 'readonly' | 'other' | 'stale' | null}: the launcher's bootstrap
                          fires it with the answer of its POST (no answer at all is 'other');
                          an app shell may fire it too. Its {store: 'runs'} events go to
                          the archive, which says when kept runs could not be stored; its
                          {store: 'rivers'} events answer a rivers write (keep.js). 'stale': the
                          launcher refused the write as based on an older record than the one
                          another window stored; this window then writes nothing more (stores.js). */
var SV = globalThis.SV || (globalThis.SV = {});

(function () {
  'use strict';

  // Values of the deployment.
  const MAKER = { name: 'Solvane Studio', site: 'https://solvane.example/' };

  const { W, H, DT, LEVELS, PER_NIGHT, record, t, num } = SV;
  const ATTRACT = [12, 5, 15, 3, 19, 13];
  const HAPTIC = new Set(['pop', 'blast', 'won', 'lost']);
  const SKY_SAYS = { 1: 'Trời đổ mưa, nước lên nhanh', 2: 'Giông kéo tới!', 3: 'Nổi gió lớn!' };
  // What the first win of a night's last level says, by the night it opens (two to four).
  const NIGHT_OPENED = [
    'Đêm hai đã mở: nước bắt đầu chảy nhanh hơn.',
    'Đêm ba đã mở: nước nhanh hơn nữa, đèn nhiều màu hơn.',
    'Đêm bốn đã mở: đêm cuối cùng, và nước chảy nhanh nhất.',
  ];
  const POWER_TEXT = {
    slow: ['Nước lặng', 'Dòng sông chảy chậm lại'],
    back: ['Gió ngược', 'Đẩy cả dòng đèn lùi về'],
    aim: ['Đom đóm dẫn đường', 'Hiện đường ngắm, đèn bay nhanh'],
    bomb: ['Pháo hoa', 'Nổ lan sang các đèn xung quanh'],
  };
  // What the firefly still adds when the long aim guide is always on.
  const AIM_LONG_TEXT = 'Đèn bay nhanh, đường ngắm vàng báo trước đèn cùng màu';
  // The notice of a store that failed, by the cause the shell gave.
  const UNSAVED = {
    full: 'Chưa lưu được tiến độ: ổ đĩa đã hết chỗ trống.',
    readonly: 'Chưa lưu được tiến độ: thư mục lưu chỉ cho phép đọc.',
    other: 'Chưa lưu được tiến độ.',
  };

  // What the start-up notice says of a store the launcher healed, by what it did and the store.
  const HEALED = {
    restored: '{0} bị hỏng nên đã được lấy lại từ bản sao lưu.',
    afresh: '{0} bị hỏng và không có bản sao lưu dùng được, nên bắt đầu lại từ đầu; tệp hỏng được cất riêng trong thư mục dữ liệu.',
  };
  const STORE_NAMES = { save: 'Tiến độ', runs: 'Các ván đã lưu', rivers: 'Các dòng sông đã vẽ', world: 'Bảng thế giới' };

  const $ = (sel) => document.querySelector(sel);
  const root = document.documentElement;
  const stage = $('#stage');
  const cv = $('#cv');

  // ------------------------------------------------------------------ state

  // Everything the shell changes after start.
  const shell = {
    // Where the page runs, sensed once at start.
    touch: false,        // a coarse pointer: touch layout, finger aiming, haptics
    native: null,        // the shell's message handler, null on plain hosting
    canFull: false,      // the page itself may ask for full screen (no handler, the API offered)
    canRemind: false,    // the shell schedules reminders
    // Progress.
    save: null,          // the progress record (SV.record), written back by store()
    unsaved: null,       // cause of the last store if it failed ('full', 'readonly', 'other')
    // The engines, built once.
    view: null,
    sound: null,
    pad: null,
    archive: null,       // the screens of kept runs and their store (SV.Archive)
    workshop: null,      // the river workshop (SV.Workshop), drawing its handles over the board
    // What is on the board.
    mode: 'attract',     // 'attract': the game plays itself under the menu; 'play': the player's;
                         // 'watch': a kept run replays on the board (the archive's);
                         // 'workshop': a drawn river stands still under the workshop
    modeBefore: null,    // the mode watching began in, taken up again after it
    game: null,          // the SV.Game on the board
    bot: null,           // the automatic player of the attract game, or a test's stand-in
    attractNext: null,   // the next attract game's { index, glow }, its scene baked ahead
    run: null,           // the player's run of levels: { endless, lives, score, index }; of
                         // the daily river: { daily: SV.daily's { river, seed, sky }, lives,
                         // score }; or of a drawn river: { river: its level, seed, lives, score }
    after: 0,            // seconds left until a won or lost level shows its result
    alike: 0,            // levels started in a row with the same look
    night: null,         // that look: night (true) or day (false)
    look: null,          // the next level's look, drawn ahead so its scene can be baked ahead
    // Screens.
    screen: null,        // the screen over the board, null in play
    tab: 0,              // the night the level grid shows
    backTo: 'menu',      // where help and settings go back to
    hud: { lives: 3, banked: 0, waveFrom: 0, mouse: null }, // the heads-up display's part not in the game
    // Input.
    keys: new Set(),     // arrow keys held down
    finger: null,        // pointer id of the aiming finger
    muted: false,        // M has silenced both volumes
    // Frame loop.
    last: performance.now(), // time of the previous frame
    acc: 0,              // rule time not stepped yet
    laidOut: '',         // the window size the layout was made for
    pace: new SV.Pace(), // the quality step, fed every frame's interval
  };

  const open = (i) => record.isOpen(shell.save, i);
  const upNext = () => record.nextLevel(shell.save);
  const live = () => shell.mode === 'play' && !shell.screen;
  const rint = (n) => Math.floor(Math.random() * n);

  function post(message) {
    try { shell.native.postMessage(message); } catch (e) { /* fire and forget */ }
  }

  // ------------------------------------------------------------------ storing

  function store() {
    stored(record.store(window, shell.save));
    remind();
  }

  function remind() {
    if (shell.canRemind) post({ remind: record.schedule(shell.save, t, (i) => SV.level(i).name) });
  }

  // How a store went; null while the shell has not answered. A failure keeps the record in
  // memory, so the next store tries again with all of it.
  function stored(outcome) {
    if (!outcome) return;
    const cause = outcome.cause;
    shell.unsaved = outcome.ok ? null : cause === 'full' || cause === 'readonly' ? cause : 'other';
    notice();
  }

  function onStored(e) {
    const d = e.detail;
    if (d && d.store === 'save' && typeof d.ok === 'boolean') stored(d);
  }

  // Shown over the screens, never over the board in play.
  function notice() {
    const on = !!shell.unsaved && !live();
    const el = $('#notice');
    el.hidden = !on;
    root.classList.toggle('unsaved', on);
    if (on) el.textContent = t(UNSAVED[shell.unsaved]);
  }

  // ------------------------------------------------------------------ games and runs

  function start(level, opt) {
    shell.game = new SV.Game(level, Object.assign({}, opt, { on: listen }));
    // A scene not baked ahead is baked over the next frames, the rules' clock held meanwhile.
    shell.view.setLevel(level, true);
    shell.hud.waveFrom = 0;
    shell.after = 0;
    shell.acc = 0;
  }

  // The next attract level is drawn when one starts, never the same level and look again, and
  // its scene baked in slices while the menu is up, so that the next game starts without a freeze.
  function attract() {
    shell.mode = 'attract';
    shell.view.words = false;
    shell.run = null;
    river(null);
    const now = shell.attractNext || drawAttract(null);
    shell.attractNext = drawAttract(now);
    start(attractLevel(now), {});
    shell.bot = new SV.Bot(shell.game, 0.55, rint(1e6));
    shell.view.prepare(attractLevel(shell.attractNext), 1);
  }

  // An attract level and look other than `not`'s.
  function drawAttract(not) {
    for (;;) {
      const next = { index: ATTRACT[rint(ATTRACT.length)], glow: Math.random() < 0.5 };
      if (!not || next.index !== not.index || next.glow !== not.glow) return next;
    }
  }

  function attractLevel(next) {
    const level = SV.level(next.index);
    level.start = 0.55;
    level.glow = next.glow;
    return level;
  }

  // No more than three levels in a row look alike. The next look is drawn ahead (nextLook)
  // so that the next level's scene can be baked while a screen is up.
  function dark() {
    const night = shell.alike >= 3 ? !shell.night : Math.random() < 0.5;
    shell.alike = night === shell.night ? shell.alike + 1 : 1;
    shell.night = night;
    return night;
  }

  function nextLook() {
    if (shell.look === null) shell.look = dark();
    return shell.look;
  }

  // Bakes ahead, in slices across the frames of the screen shown, the scene of the level
  // most likely started from it.
  function bakeAhead(index) {
    if (!(index >= 0 && index < LEVELS)) return;
    const level = SV.level(index);
    level.glow = nextLook();
    shell.view.prepare(level);
  }

  function play(index, endless) {
    endless = !!endless;
    shell.bot = null;
    shell.mode = 'play';
    shell.view.words = true;
    let run = shell.run;
    if (!run || run.endless !== endless || run.daily) run = shell.run = { endless, lives: endless ? 1 : 3, score: 0, index };
    run.index = index;
    shell.hud.lives = run.lives;
    shell.hud.banked = run.score;
    const level = endless ? SV.endlessLevel(index) : SV.level(index);
    level.glow = nextLook();
    shell.look = null;
    const seed = Math.floor(Math.random() * 2 ** 32);
    const sky = SV.skyOf(index, seed);
    start(level, { endless, seed, sky });
    show(null);
    river(endless ? null : level);
    weather(sky);
  }

  // A drawn river from the workshop (or, `market`, from the rivers of others): one life, its
  // maker's sky, no mark on the 40 levels' progress. Its seed is the one its code named, else
  // its code's own, so every player of a code meets the same lanterns.
  function playRiver(level, seed = SV.riverSeed(level.code), market = false) {
    shell.bot = null;
    shell.mode = 'play';
    shell.run = { endless: false, lives: 1, score: 0, index: -1, river: level, seed, market };
    shell.hud.lives = 1;
    shell.hud.banked = 0;
    start(level, { seed, sky: level.sky });
    show(null);
    river(level);
    weather(level.sky);
  }

  // The daily river ({ river: its code, seed, sky }): one life, the day's seed and sky, kept
  // out of the record; its game goes to the day's table.
  function playDaily(daily) {
    const level = SV.claimLevel({ river: daily.river });
    shell.bot = null;
    shell.mode = 'play';
    shell.view.words = true;
    shell.run = { endless: false, daily, lives: 1, score: 0, index: -1 };
    shell.hud.lives = 1;
    shell.hud.banked = 0;
    start(level, { seed: daily.seed, sky: daily.sky });
    show(null);
    river(level);
    weather(daily.sky);
  }

  function replay() {
    const run = shell.run;
    if (run.river) playRiver(run.river, run.seed, run.market);
    else play(run.index, run.endless);
  }

  // The workshop's board: its river drawn still, under the workshop's handles.
  function openWorkshop() {
    shell.mode = 'workshop';
    shell.bot = null;
    shell.run = null;
    river(null);
    show('workshop');
    shell.workshop.open();
  }

  const workshopHost = {
    get view() { return shell.view; },
    preview(level) {
      start(level, { seed: 1, sky: level.sky });
      shell.view.weather.set(level.sky);
    },
    play: (level, seed) => playRiver(level, seed),
    close() { attract(); show('menu'); },
    publish: (river) => shell.boards.publish(river),
    get world() { return shell.world.on; },
    best: (code) => shell.archive.riverBest(code),
    watch: (run) => shell.archive.watch(run),
  };

  // A new run at `index`: whatever run there was ends.
  function playAnew(index, endless) {
    shell.run = null;
    play(index, endless);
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
    shell.view.weather.set(kind);
    if (SKY_SAYS[kind]) shell.view.say(W / 2, 330, t(SKY_SAYS[kind]), '#cfe2ff', 30, 2.6);
  }

  function changeSky(kind) {
    shell.game.setSky(kind);
    weather(kind);
  }

  function haptic(kind) {
    if (shell.native && shell.touch) post({ haptic: kind });
  }

  function listen(type, data) {
    const { view, sound } = shell;
    if (shell.mode === 'attract') {
      if (type !== 'go' && type !== 'full') view.event(type, data);
      return;
    }
    if (HAPTIC.has(type)) haptic(type);
    if (type === 'wave') shell.hud.waveFrom = shell.game.score;
    view.event(type, data);
    sound.event(type, data);
    // A later wave's weather is the game's own (drawn from its seed), shown as it changes.
    if (type === 'wave') weather(shell.game.sky);
    // The hats show a level run's loss at once; the run's count follows with the result.
    if (type === 'lost') {
      shell.after = 2.6;
      shell.hud.lives = Math.max(0, shell.run.lives - 1);
    } else if (type === 'won') shell.after = 2.4;
  }

  // ------------------------------------------------------------------ results

  function finish() {
    const { game: g, run, save } = shell, won = g.state === 'won', i = run.index;
    let title, text = '', main, rows;
    shell.after = 0;
    if (run.river) {
      const got = shell.archive.river(g).score;
      title = won ? 'Qua màn' : 'Đèn trôi mất rồi';
      rows = won ? [['Điểm màn', g.score], ['Thưởng nhanh tay', got - g.score], ['Tổng điểm', got]] : [['Điểm', got]];
      main = run.market ? ['Sông của mọi người', 'market'] : ['Xưởng sông', 'workshop'];
    } else if (run.daily) {
      ({ title, text, rows } = shell.archive.daily(g));
      main = ['Chơi lại', 'dailyPlay'];
    } else if (won) {
      const got = shell.archive.level(g, record.hasBest(save, i) ? save.best[i] : undefined).score;
      run.score += got;
      const first = record.recordWin(save, i, got);
      const lastOne = i === LEVELS - 1;
      const opened = (i + 1) % PER_NIGHT === 0 && NIGHT_OPENED[(i + 1) / PER_NIGHT - 1];
      title = lastOne ? 'Sông đã yên' : 'Qua màn';
      if (lastOne) text = t('Bạn đã giữ lại solvane trên cả bốn mươi dòng sông, từ Nho Quế tới Cửu Long.');
      else if (first && opened) text = t(opened);
      rows = [['Điểm màn', g.score], ['Thưởng nhanh tay', got - g.score], ['Tổng điểm', run.score]];
      main = lastOne ? ['Chọn màn khác', 'levels'] : ['Màn tiếp theo', 'next'];
    } else if (run.endless) {
      run.score = g.score;
      shell.archive.endless(g);
      const beaten = g.score > save.endless;
      save.endless = Math.max(save.endless, g.score);
      title = beaten ? 'Kỷ lục mới' : 'Đèn đã trôi hết';
      text = t('Bạn trụ được tới con nước thứ {0}.', g.wave);
      rows = [['Điểm', g.score], ['Kỷ lục', save.endless]];
      main = ['Chơi lại', 'again'];
    } else {
      shell.archive.level(g);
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

    const asking = shell.canRemind && won && !run.daily && save.remind == null && (save.asked || 0) < 3;
    $('#ask').hidden = !asking;
    $('#askBtns').hidden = false;
    if (asking) {
      save.asked = (save.asked || 0) + 1;
      $('#askText').textContent = t('Nhắc bạn khi dòng sông cần cứu nhé?');
    }
    rows.push(['Đèn đã nổ', g.stats.popped], ['Dây chuyền dài nhất', g.stats.bestCombo]);
    if (!run.endless && !run.daily && !run.river) save.high = Math.max(save.high, run.score);
    if (!run.daily && !run.river) store();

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
    $('#resAgain').hidden = run.river ? false : !won || !!run.daily;
    shell.archive.result(!!run.daily);
    shell.boards.result(shell.archive.last);
    show('result');
  }

  function pause() {
    if (live() && shell.game.state !== 'won' && shell.game.state !== 'lost') show('pause');
  }

  function fullscreen() {
    if (shell.native) { post({ fullscreen: true }); return; }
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
        if (!shell.touch) return;
        try { quiet(window.screen.orientation.lock('landscape')); } catch (e) { /* not offered */ }
      };
      if (p && p.then) p.then(landscape, () => {});
      else landscape();
    } catch (e) { /* refused */ }
  }

  function reminded(on) {
    shell.save.remind = !!on;
    store();
    remindLabel();
    if (!$('#ask').hidden) {
      $('#askText').textContent = t(on ? 'Đã bật. Bạn tắt được trong Cài đặt.' : 'Chưa bật. Bạn bật được trong Cài đặt.');
      $('#askBtns').hidden = true;
    }
  }

  function remindLabel() {
    $('#remindBtn').textContent = t(shell.save.remind === true ? 'Nhắc chơi: bật' : 'Nhắc chơi: tắt');
  }

  const acts = {
    continue() { playAnew(upNext()); },
    endless() { playAnew(rint(record.endlessSpan(shell.save)), true); },
    levels() { if (shell.mode === 'play') attract(); show('levels'); },
    level(v) { playAnew(Number(v)); },
    tab(v) { grid(Number(v)); },
    help() { shell.backTo = shell.screen; show('help'); },
    settings() { shell.backTo = shell.screen; show('settings'); },
    back() { show(BACK_OF[shell.screen] || shell.backTo); },
    pause() { pause(); },
    resume() { show(null); },
    here() { location.reload(); },
    restart() {
      const run = shell.run;
      if (run.daily) { shell.archive.playDaily(); return; }
      if (!run.endless) run.lives = Math.max(1, run.lives - 1);
      replay();
    },
    next() { play(shell.run.index + 1); },
    retry() { replay(); },
    again() {
      const run = shell.run;
      if (run.river) playRiver(run.river, run.seed, run.market);
      else playAnew(run.index, run.endless);
    },
    // A drawn river's way out leads back to its workshop.
    quit() {
      if (shell.run && shell.run.market) { attract(); acts.market(); }
      else if (shell.run && shell.run.river) openWorkshop();
      else { attract(); show('menu'); }
    },
    workshop() { openWorkshop(); },
    full() { fullscreen(); },
    lang() {
      shell.save.lang = SV.lang === 'en' ? 'vi' : 'en';
      SV.setLang(shell.save.lang);
      powers();
      store();
      show('settings');
    },
    choose(v) {
      const [k, value] = v.split(':');
      if (!record.CHOICES[k] || !record.CHOICES[k].includes(value)) return;
      shell.save[k] = value;
      store();
      present();
      choicesShown();
    },
    privacy() { post({ privacy: true }); },
    site() {
      if (shell.native) post({ site: true });
      else window.open(MAKER.site, '_blank', 'noopener');
    },
    remind() {
      if (shell.save.remind === true) reminded(false);
      else post({ remindAsk: true });
    },
    remindNo() {
      shell.save.remind = false;
      store();
      $('#ask').hidden = true;
    },
  };

  // ------------------------------------------------------------------ presentation choices

  const calmSystem = window.matchMedia('(prefers-reduced-motion: reduce)');

  // Hands the record's choices to the renderer and the page.
  function present() {
    const { save, view } = shell;
    const calm = save.motion === 'reduced' || (save.motion === 'system' && calmSystem.matches);
    view.setPalette(save.palette);
    view.aimLong = save.aim === 'long';
    view.calm = calm;
    root.classList.toggle('calm', calm);
    root.classList.toggle('bigtext', save.text === 'large');
    view.big = save.text === 'large' ? SV.BIG_TEXT : 1;
    if (shell.screen === 'workshop') shell.workshop.draw();
    powers();
  }

  function choicesShown() {
    for (const b of document.querySelectorAll('[data-act="choose"]')) {
      const [k, value] = b.dataset.v.split(':');
      b.setAttribute('aria-pressed', shell.save[k] === value ? 'true' : 'false');
    }
  }

  // ------------------------------------------------------------------ screens

  function show(name) {
    if (SV.stores.held) name = 'elsewhere';
    const save = shell.save;
    const screen = shell.screen = name || null;
    for (const s of document.querySelectorAll('.screen')) s.hidden = s.dataset.screen !== screen;
    const on = live();
    $('#pauseBtn').hidden = !on;
    $('#fullBtn').hidden = !(shell.canFull && (on || screen === 'menu'));
    stage.classList.toggle('aiming', on);
    shell.sound.playing = on || shell.mode === 'watch';
    if (!on) shell.hud.mouse = null;
    if (screen === 'menu') {
      $('#continueBtn').textContent = save.unlocked > 1 ? t('Chơi tiếp màn {0}', upNext() + 1) : t('Chơi');
      $('#bestLine').textContent = save.high || save.endless
        ? t('Điểm cao nhất {0}. Vô tận {1}.', num(save.high), num(save.endless)) : '';
    } else if (screen === 'levels') {
      grid(shell.tab);
    } else if (screen === 'pause') {
      const costs = !shell.run.endless && shell.run.lives > 1;
      $('#restartBtn').textContent = t(costs ? 'Chơi lại màn này (mất một lượt)' : 'Chơi lại màn này');
    } else if (screen === 'settings') {
      shell.boards.settings();
      remindLabel();
      choicesShown();
      $('#music').value = save.music;
      $('#sfx').value = save.sfx;
      $('#langBtn').textContent = SV.lang === 'en' ? 'Tiếng Việt' : 'English';
    }
    notice();
    if (screen === 'menu' || screen === 'levels') bakeAhead(upNext());
    else if (screen === 'pause') bakeAhead(shell.run.index);
    else if (screen === 'result') {
      const act = $('#resMain').dataset.act;
      if (act === 'next') bakeAhead(shell.run.index + 1);
      else if (act !== 'levels') bakeAhead(shell.run.index);
    }
    const main = screen && $(`[data-screen="${screen}"] .main`);
    if (main) main.focus({ preventScroll: true });
  }

  function grid(n) {
    shell.tab = n;
    for (const b of document.querySelectorAll('.tabs [data-act="tab"]')) {
      b.setAttribute('aria-selected', Number(b.dataset.v) === n ? 'true' : 'false');
    }
    const box = $('#grid');
    box.textContent = '';
    for (let i = PER_NIGHT * n; i < PER_NIGHT * (n + 1); i++) {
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
        : record.hasBest(shell.save, i) ? t('Cao nhất {0}', num(shell.save.best[i])) : t('Chưa qua');
      b.append(SV.makeThumbnail(level), `${i + 1}. ${t(level.name)}`, blurb, status);
      if (!open(i)) b.append(lockMark());
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.append(b, ...shell.archive.gridButtons(i));
      box.append(cell);
    }
  }

  // A padlock over a locked level's picture, so the state does not rest on faded colour alone.
  function lockMark() {
    const NS = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', 'lock');
    svg.setAttribute('aria-hidden', 'true');
    const shape = document.createElementNS(NS, 'path');
    shape.setAttribute('d', 'M7 10V7a5 5 0 0 1 10 0v3M5 10h14v11H5zM12 14v3');
    svg.append(shape);
    return svg;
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
      about.textContent = t(kind === 'aim' && shell.save.aim === 'long' ? AIM_LONG_TEXT : POWER_TEXT[kind][1]);
      text.append(about);
      const item = document.createElement('li');
      item.append(c, text);
      list.append(item);
    });
  }

  // The stage is the board's shape, as large as the window allows; on a window of another
  // shape the canvas reaches past it by margins (mx, my in board units) that the scene fills.
  function layout() {
    const ww = window.innerWidth, wh = window.innerHeight;
    shell.laidOut = ww + 'x' + wh;
    const w = Math.min(ww, wh * W / H);
    stage.style.width = w + 'px';
    stage.style.height = (w * H) / W + 'px';
    stage.style.fontSize = w / 80 + 'px';
    const compact = shell.touch && w / 80 < 12;
    root.classList.toggle('compact', compact);
    shell.view.small = compact;
    const px = w / W;
    let mx = 0, my = 0;
    if (ww > wh) {
      mx = Math.min(480, (ww / px - W) / 2);
      my = Math.min(260, (wh / px - H) / 2);
    }
    stage.style.setProperty('--mx', mx * px + 'px');
    stage.style.setProperty('--my', my * px + 'px');
    shell.view.resize(w, (window.devicePixelRatio || 1) * shell.pace.step.scale, mx, my);
    if (shell.screen === 'workshop') shell.workshop.draw();
  }

  // ------------------------------------------------------------------ input

  function boardPoint(e) {
    const r = cv.getBoundingClientRect();
    const { mx, my } = shell.view;
    return {
      x: ((e.clientX - r.left) / r.width) * (W + 2 * mx) - mx,
      y: ((e.clientY - r.top) / r.height) * (H + 2 * my) - my,
    };
  }

  const nearBoat = (p) => SV.dai(p.x - shell.game.shooter.x, p.y - shell.game.shooter.y) < 60;

  // The mouse aims wherever it moves, with the aim ring; a finger only while it is the aiming one.
  function onPointerMove(e) {
    const mouse = e.pointerType === 'mouse';
    if (!live() || (!mouse && e.pointerId !== shell.finger)) return;
    const p = boardPoint(e);
    shell.hud.mouse = mouse ? p : null;
    shell.game.aimAt(p.x, p.y);
  }

  function onPointerDown(e) {
    const game = shell.game;
    shell.sound.unlock();
    root.classList.remove('padfocus');
    if (!live()) return;
    const p = boardPoint(e);
    if (e.pointerType === 'mouse') {
      if (e.button === 2) { game.swap(); return; }
      game.aimAt(p.x, p.y);
      if (e.button === 0) game.fire();
      return;
    }
    if (shell.finger !== null) return;
    if (e.button === 2 || nearBoat(p)) { game.swap(); return; }
    game.aimAt(p.x, p.y);
    shell.finger = e.pointerId;
  }

  function onPointerUp(e) {
    if (e.pointerType === 'mouse' || e.pointerId !== shell.finger) return;
    shell.finger = null;
    const p = boardPoint(e);
    if (live() && !nearBoat(p)) {
      shell.game.aimAt(p.x, p.y);
      shell.game.fire();
    }
  }

  function onPointerCancel(e) {
    if (e.pointerId === shell.finger) shell.finger = null;
  }

  const FMPX = new Set(['f', 'm', 'p', 'x']);
  const BACKS = new Set(['help', 'settings', 'levels', 'best', 'daily', 'world', 'market']);
  const BACK_OF = { levels: 'menu', best: 'levels', daily: 'menu', world: 'settings', market: 'menu' };

  function onKeyDown(e) {
    if (SV.stores.held) return;
    const { sound, screen } = shell;
    // Ctrl and Cmd keys are the browser's, but for the workshop's undo and redo.
    if ((e.metaKey || e.ctrlKey) && screen !== 'workshop') return;
    const k = (e.key || '').toLowerCase();
    // Typing a name or an address: the keys are the field's, but Escape still goes back.
    if (e.target && e.target.matches && e.target.matches('#stage input[type="text"], #stage input[type="url"]') && screen !== 'workshop') {
      if (k === 'escape' && BACKS.has(screen)) acts.back();
      else if (k === 'enter' && e.target.dataset.enter) acts[e.target.dataset.enter]();
      return;
    }
    if (screen === 'workshop') {
      if (k === 'escape') workshopHost.close();
      else if (shell.workshop.key(e)) e.preventDefault();
      return;
    }
    if (FMPX.has(k)) e.preventDefault();
    if (k === 'f') { fullscreen(); return; }
    if (k === 'm') {
      shell.muted = !shell.muted;
      if (shell.muted) sound.setVolumes(0, 0);
      else sound.setVolumes(shell.save.music, shell.save.sfx);
      return;
    }
    if (shell.mode === 'watch') {
      // The keys it takes are its own, not the focused control's (a slider's arrows).
      if (shell.archive.key(k)) e.preventDefault();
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
      if (!e.repeat) shell.game.fire();
    } else if (k === 'x') {
      if (!e.repeat) shell.game.swap();
    } else if (k === 'arrowleft' || k === 'arrowright') {
      e.preventDefault();
      shell.keys.add(k);
      shell.hud.mouse = null;
    }
  }

  function onKeyUp(e) {
    shell.keys.delete((e.key || '').toLowerCase());
  }

  function onClick(e) {
    const el = e.target.closest('[data-act]');
    if (!el || el.disabled) return;
    shell.sound.unlock();
    shell.sound.event('ui');
    acts[el.dataset.act](el.dataset.v);
    el.blur();
  }

  // A level button under the pointer or the focus is the one most likely started next.
  function onGridHover(e) {
    const b = e.target.closest('#grid button');
    if (b && !b.disabled) bakeAhead(Number(b.dataset.v));
  }

  function onSlider(e) {
    shell.save[e.target.id] = Number(e.target.value);
    shell.muted = false;
    shell.sound.setVolumes(shell.save.music, shell.save.sfx);
    store();
  }

  function onVisibility() {
    if (document.hidden) {
      pause();
      if (shell.sound.ac) shell.sound.ac.suspend().catch(() => {});
    } else {
      shell.sound.wake();
    }
  }

  // ------------------------------------------------------------------ gamepad

  // In play the stick aims by its direction, A or the right trigger fires, B or a shoulder
  // swaps, Start pauses; the watch screen has presses of its own. On the screens the d-pad moves the focus, A chooses, B goes back and
  // Start resumes a paused game; A changes a drop-down list's choice, and so do left and right
  // in a form row.
  function padInput() {
    const { pad, game } = shell, p = pad.presses;
    if (live()) {
      const s = game.shooter;
      if (pad.x || pad.y) {
        shell.hud.mouse = null;
        game.aimAt(s.x + 100 * pad.x, s.y + 100 * pad.y);
      }
      for (const k of p) {
        shell.sound.unlock();
        if (k === 'a' || k === 'fire') game.fire();
        else if (k === 'b' || k === 'lb' || k === 'rb') game.swap();
        else if (k === 'start') pause();
      }
      return;
    }
    // The watch screen takes the pad's presses as its keys (archive.key): B leaves, A and
    // Start pause, the shoulders and the d-pad's sides seek, Y finds the next burst, X the speed.
    if (shell.mode === 'watch') {
      for (const k of p) shell.archive.key(k, true);
      return;
    }
    if (!shell.screen) return;
    for (const k of p) padScreen(k);
  }

  function padScreen(k) {
    const screen = shell.screen;
    if (k === 'start' && screen === 'pause') { show(null); return; }
    if (k === 'b') {
      if (screen === 'pause') show(null);
      else if (BACKS.has(screen)) acts.back();
      else if (screen === 'workshop') workshopHost.close();
      return;
    }
    const here = focusables();
    if (!here.length) return;
    root.classList.add('padfocus');
    const at = here.indexOf(document.activeElement);
    if (k === 'a' || k === 'fire' || k === 'start') {
      if (at < 0) { focus(here[0]); return; }
      const el = here[at];
      if (el.tagName === 'SELECT') { cycle(el, 1); return; }
      if (el.tagName !== 'BUTTON') return;
      el.click();
      // A click lets go of the focus; a screen that stays keeps it on the same control.
      if (shell.screen && !$(`[data-screen="${shell.screen}"]`).contains(document.activeElement)) {
        const now = focusables();
        if (now.length) focus(now.includes(el) ? el : now[0]);
      }
      return;
    }
    if (at < 0) { focus(here[0]); return; }
    const el = here[at];
    const by = k === 'right' ? 1 : k === 'left' ? -1 : 0;
    if (by && el.type === 'range') {
      el.value = Number(el.value) + by * Number(el.step);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      return;
    }
    // A drop-down list in a form row (whose rows up and down walk) takes the next or the
    // previous choice, a number box there its next step; a list among a bar's buttons lets
    // left and right move on, and changes by A.
    const row = !!el.closest('label');
    if (by && row && el.tagName === 'SELECT') { cycle(el, by); return; }
    if (by && row && el.type === 'number') {
      el.stepUp(by);
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return;
    }
    const next = nearest(el, here, k);
    if (next) focus(next);
  }

  // A select moved `by` choices round its list, told as the player's own change.
  function cycle(el, by) {
    const n = el.options.length;
    if (!n) return;
    el.selectedIndex = ((el.selectedIndex + by) % n + n) % n;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function focus(el) {
    el.focus({ preventScroll: false, focusVisible: true });
  }

  // The buttons, sliders, boxes and lists of the screen shown, that a player can use now.
  function focusables() {
    const box = $(`[data-screen="${shell.screen}"]`);
    if (!box) return [];
    return [...box.querySelectorAll('button, input, select')].filter((e) => !e.disabled && e.getClientRects().length > 0);
  }

  const DIRS = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };

  // The control closest to `from` in direction k, counting sideways distance double.
  function nearest(from, list, k) {
    const [dx, dy] = DIRS[k], a = from.getBoundingClientRect();
    const ax = a.left + a.width / 2, ay = a.top + a.height / 2;
    let best = null, score = Infinity;
    for (const el of list) {
      if (el === from) continue;
      const b = el.getBoundingClientRect();
      const x = b.left + b.width / 2 - ax, y = b.top + b.height / 2 - ay;
      const along = x * dx + y * dy, side = Math.abs(x * dy - y * dx);
      if (along <= 1) continue;
      const v = along + 2 * side;
      if (v < score) { score = v; best = el; }
    }
    return best;
  }

  function padChanged(on) {
    root.classList.toggle('pad', on);
    if (!on) root.classList.remove('padfocus');
  }

  // ------------------------------------------------------------------ frame loop

  function turn() {
    if (!shell.keys.size || !live()) return;
    shell.game.shooter.angle += (shell.keys.has('arrowright') ? 2.1 : -2.1) * DT;
  }

  function tick(now) {
    if (shell.pace.frame(now - shell.last, live())) quality();
    const dt = Math.min(0.05, (now - shell.last) / 1000);
    shell.last = now;
    if (window.innerWidth + 'x' + window.innerHeight !== shell.laidOut) layout();
    shell.pad.poll(dt);
    padInput();
    // Held for a newer window: the board stands still under the screen that says so, and
    // leaves the machine to the window in play.
    if (SV.stores.held) { requestAnimationFrame(tick); return; }
    const { mode, screen } = shell;
    // A replay being watched steps itself and takes the board; the game behind it waits.
    const watch = shell.archive.watching;
    if (watch) {
      watch.frame(dt);
      watch.show();
    }
    const running = !watch && (mode === 'attract' || !screen) && !shell.view.waiting;
    if (running) {
      shell.acc += dt;
      while (shell.acc >= DT) {
        turn();
        if (shell.bot) shell.bot.update(DT);
        shell.game.update(DT);
        shell.acc -= DT;
      }
      const g = shell.game;
      if (mode === 'attract' && (g.state === 'won' || (g.state === 'lost' && g.chains.every((c) => !c.balls.length)))) {
        attract();
      }
      if (shell.after) {
        shell.after -= dt;
        if (shell.after <= 0) { shell.after = 0; finish(); }
      }
    }
    const { view, sound } = shell;
    const w = view.weather, shown = watch ? watch.game : shell.game;
    sound.rain(live() || watch ? w.wet * (w.storm ? 1 : 0.65) : 0);
    sound.danger = shell.mode === 'play' || watch ? shown.danger : 0;
    view.draw(shown, watch || running || shell.screen === 'result' ? dt : 0,
      watch ? watch.hud : shell.mode === 'play' ? shell.hud : null);
    if (shell.screen) view.ahead(6);
    requestAnimationFrame(tick);
  }

  // The quality step's rung, applied: canvas resolution, light maps, rain and fog.
  function quality() {
    const q = shell.pace.step;
    shell.view.light.haloFine = q.halo;
    shell.view.light.liveFine = q.live;
    shell.view.weather.share = q.share;
    layout();
  }

  // ------------------------------------------------------------------ start-up

  function senseTouch() {
    shell.touch = window.matchMedia('(pointer: coarse)').matches;
    root.classList.toggle('touch', shell.touch);
  }

  function loadSave() {
    shell.save = record.load(window);
  }

  function senseShell() {
    const native = shell.native = SV.stores.shell(window);
    shell.canRemind = !!native && !!window.SOLVANE_REMIND;
    shell.canFull = !native && !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
    root.classList.toggle('canfull', shell.canFull);
  }

  function setLanguage() {
    SV.setLang(SV.firstLang(shell.save.lang, window.SOLVANE_LANG, navigator.languages || [navigator.language]));
  }

  function makeEngines() {
    const view = shell.view = new SV.View(cv);
    if (shell.touch) view.onScene = () => { $('#bars').style.backgroundImage = `url("${view.thumb()}")`; };
    // The night's light sums are made off the page's thread, beside its drawing.
    SV.Light.far('js/light.js');
    const sound = shell.sound = new SV.Sound();
    view.canFull = shell.canFull;
    view.weather.boom = (data) => sound.event('thunder', data);
    sound.setVolumes(shell.save.music, shell.save.sfx);
    setTimeout(() => sound.ahead(), 400);
    const pad = shell.pad = new SV.Pad(window);
    pad.onChange = padChanged;
    padChanged(pad.present);
    shell.archive = new SV.Archive({
      view, sound,
      show,
      screen: () => shell.screen,
      playing: live,
      enterWatch() { shell.modeBefore = shell.mode; shell.mode = 'watch'; },
      leaveWatch,
      playDaily,
      send: (run) => shell.world.send(SV.claimForm(run.claim)),
      table: (kind, v) => shell.boards[kind](v),
      state: (run) => shell.boards.runState(run),
    });
    Object.assign(acts, shell.archive.acts);
    shell.world = new SV.World(window, () => shell.boards.changed());
    shell.boards = new SV.Boards({
      show, screen: () => shell.screen, world: shell.world, archive: shell.archive,
      playRiver: (level) => playRiver(level, undefined, true),
      leave() { if (shell.mode === 'play') attract(); },
    });
    Object.assign(acts, shell.boards.acts);
    shell.workshop = new SV.Workshop(workshopHost);
  }

  // Back from watching a run: the game that was on the board before takes it again.
  function leaveWatch(back) {
    shell.mode = shell.modeBefore;
    shell.view.setLevel(shell.game.level);
    shell.view.weather.set(shell.game.sky);
    show(back);
  }

  function firstLayout() {
    layout();
    window.addEventListener('resize', layout);
  }

  function firstLists() {
    shell.tab = Math.floor(upNext() / PER_NIGHT);
    present();
  }

  function wire() {
    $('#makerName').textContent = MAKER.name;
    $('#makerHost').textContent = new URL(MAKER.site).host;
    $('#remindBtn').hidden = !shell.canRemind;
    $('#privacyBtn').hidden = !(shell.native && shell.touch);
    stage.addEventListener('click', onClick);
    // The sound is built at the press, a frame or more before the click that may start a level:
    // the first audio context alone costs tens of milliseconds.
    stage.addEventListener('pointerdown', () => shell.sound.unlock());
    $('#grid').addEventListener('pointerover', onGridHover);
    $('#grid').addEventListener('focusin', onGridHover);
    $('#music').addEventListener('input', onSlider);
    $('#sfx').addEventListener('input', onSlider);
    window.addEventListener('pointermove', onPointerMove);
    cv.addEventListener('pointerdown', onPointerDown);
    cv.addEventListener('pointerup', onPointerUp);
    cv.addEventListener('pointercancel', onPointerCancel);
    window.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', () => { shell.keys.clear(); pause(); });
    window.addEventListener('solvane:stored', onStored);
    document.addEventListener('visibilitychange', onVisibility);
    calmSystem.addEventListener('change', present);
  }

  function publish() {
    window.SOLVANE = {
      get game() { return shell.game; },
      play,
      show,
      pause,
      wake: () => shell.sound.wake(),
      save: () => shell.save,
      archive: shell.archive,
      finish,
      reminded,
      view: shell.view,
      weather: changeSky,
      Bot: SV.Bot,
      workshop: () => shell.workshop,
      setBot(b) { shell.bot = b || null; },
    };
  }

  function firstScreen() {
    attract();
    show('menu');
    remind();
    healed();
    SV.stores.solo(window, elsewhere);
    shell.boards.start();
  }

  // Says once what the launcher did about damaged store files it found.
  function healed() {
    const said = window.SOLVANE_HEALED || {};
    const lines = Object.keys(STORE_NAMES).filter((s) => HEALED[said[s]])
      .map((s) => t(HEALED[said[s]], t(STORE_NAMES[s])));
    if (lines.length) shell.archive.note(lines.join(' '), 15000);
  }

  // A newer window of the game has opened, or another window stored a newer record first
  // ('stale'): this one writes nothing more (stores.js) and says so; its button loads the
  // page again, with the records as they now are, to play here.
  function elsewhere(why) {
    if (shell.archive.watching) shell.archive.leave();
    $('#staleText').hidden = why !== 'stale';
    show('elsewhere');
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
