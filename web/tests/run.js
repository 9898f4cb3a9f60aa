// The web build in headless Chromium, served by a clutch-scores on loopback: a first visit
// (name typed, taps on the egg until a hatch, at a phone's viewport), a reload that keeps the
// progress, the page against the native off-screen render (the start screen, and the
// achievements screen of the page's own saves), the leaderboard screen with the player's own
// row, a visit with the server stopped (from the service worker), the leaderboard page with
// hostile names, a first visit with the scores unreachable, and a stand-in server whose replies
// are too large or never come. With --bench, prints the load and frame figures instead.
//   node run.js --scores BIN --clutch BIN --web DIR [--bench]
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === '--bench') args.bench = true;
  else args[a.replace(/^--/, '')] = process.argv[++i];
}
for (const k of ['scores', 'web']) if (!args[k]) { console.error('run.js: --' + k + ' is missing'); process.exit(2); }
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'clutch-web-'));
const W = 720, H = 1280;
// WebGL filters enlarged and shrunk pictures a little otherwise than the software renderer; a
// missing picture, a wrong sub-image or another screen differs by ten times more.
const kMaxPictureDifference = 4;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
    s.on('error', reject);
  });
}

// Every server started, each in a process group of its own: whatever path the run takes, the
// groups still there at its end are killed (a server left running would hold the caller's output
// open).
const started = new Set();
process.on('exit', () => {
  for (const proc of started) if (proc.exitCode === null && proc.signalCode === null) {
    try { process.kill(-proc.pid, 'SIGKILL'); } catch (e) { /* gone meanwhile */ }
  }
});

async function startScores(port) {
  const proc = spawn(args.scores, ['--listen', '127.0.0.1:' + port, '--db', 'sqlite:' + path.join(tmp, 'scores.db'),
                                   '--web', args.web, '--access-log', 'off', '--register-limit', '0'],
                     { stdio: ['ignore', 'inherit', 'pipe'], detached: true });
  started.add(proc);
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  for (let i = 0; i < 100; i++) {
    if (err.includes('serving')) return proc;
    if (proc.exitCode !== null) throw new Error('clutch-scores did not start: ' + err);
    await sleep(50);
  }
  throw new Error('clutch-scores did not start: ' + err);
}

function stop(proc) {
  return new Promise((resolve) => {
    if (!proc || proc.exitCode !== null || proc.signalCode !== null) return resolve();
    proc.on('exit', resolve);
    try { process.kill(-proc.pid, 'SIGTERM'); } catch (e) { proc.kill('SIGTERM'); }
  });
}

async function launch(profile) {
  const flags = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
                 '--window-size=' + W + ',' + H, '--disable-background-timer-throttling',
                 '--disable-renderer-backgrounding'];
  // Chromium's sandbox refuses root; another user gets it from user namespaces or, where there
  // are none (a chroot), from the chromium-sandbox package (the web set).
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath, headless: 'new', args: flags, userDataDir: profile });
}

async function openPage(browser, url, before) {
  const page = await browser.newPage();
  if (before) await before(page);
  await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.responses = [];
  page.on('response', (r) => page.responses.push({ url: r.url(), status: r.status(), headers: r.headers(),
                                                   sw: r.fromServiceWorker() }));
  page.on('console', (m) => { if (process.env.CLUTCH_WEB_VERBOSE) console.log('  page:', m.text()); });
  page.on('response', (r) => { if (process.env.CLUTCH_WEB_VERBOSE && r.status() >= 400) console.log('  page: ' + r.status() + ' ' + r.url()); });
  await page.goto(url, { waitUntil: 'load' });
  await waitFor(page, () => window.clutch && window.Module && Module._clutch_dump_state && window.clutch.state() !== null, 30000, 'the game to start');
  return page;
}

async function waitFor(page, fn, ms, what, arg, polling = 50) {
  try {
    // A page that is still loading may not have the game's functions yet: that is a "not yet".
    const guarded = new Function('fn', 'arg', 'try { return eval("(" + fn + ")")(arg); } catch (e) { return false; }');
    await page.waitForFunction(guarded, { timeout: ms, polling }, fn.toString(), arg);
  } catch (e) {
    throw new Error('timed out waiting for ' + what);
  }
}

const state = (page) => page.evaluate(() => window.clutch.state());
// The player's presses on the egg, as the achievements count them (group 10).
const kPressesGroup = 10;
const eggPresses = (s) => s.achievements[kPressesGroup][1];
// The state once a press has counted and ten more steps have run (time for a second copy of it).
async function afterPress(page, before) {
  await waitFor(page, (a) => window.clutch.state().achievements[a[0]][1] > a[1], 15000, 'the press', [kPressesGroup, before]);
  const counted = (await state(page)).step;
  await waitFor(page, (n) => window.clutch.state().step >= n + 10, 15000, 'steps after the press', counted);
  return state(page);
}
const entity = (s, name) => s.entities.find((e) => e.name === name);

// A tap at a point of the 720 x 1280 screen, as a finger on the canvas as the page shows it.
async function tap(page, x, y, how) {
  const r = await page.evaluate(() => { const b = Module.canvas.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });
  const px = r[0] + (x * r[2]) / W, py = r[1] + (y * r[3]) / H;
  if (how === 'mouse') await page.mouse.click(px, py);
  else await page.touchscreen.tap(px, py);
}

// Before the first visit's page loads: the loading bar's widths as they change, whether the
// loading screen shows at the first paint and is gone after the first frame; and the phone's
// vibrations, recorded.
async function watchTheLoad(page) {
  await page.evaluateOnNewDocument(() => {
    window.clutchBuzzes = [];
    navigator.vibrate = (ms) => { window.clutchBuzzes.push(ms); return true; };
    window.clutchLoad = { widths: [], atFirstPaint: false, hiddenAfterFirstFrame: false };
    document.addEventListener('DOMContentLoaded', () => {
      const loading = document.getElementById('loading');
      const bar = document.querySelector('#bar div');
      window.clutchLoad.atFirstPaint = getComputedStyle(loading).display !== 'none';
      new MutationObserver(() => window.clutchLoad.widths.push(parseFloat(bar.style.width) || 0))
        .observe(bar, { attributes: true, attributeFilter: ['style'] });
      const first = window.Module.clutchFirstFrame;
      window.Module.clutchFirstFrame = () => {
        first();
        window.clutchLoad.hiddenAfterFirstFrame = getComputedStyle(loading).display === 'none';
      };
    });
  });
}

const failures = [];
let checks = 0;
function check(ok, what) {
  checks++;
  console.log((ok ? '  ok   ' : '  FAIL ') + what);
  if (!ok) failures.push(what);
}

// Mean difference per channel (0..255) between two PNGs of the same size, measured in the page.
async function pictureDifference(page, a, b) {
  return page.evaluate(async (a, b) => {
    const load = (src) => new Promise((res, rej) => { const i = new Image(); i.onload = () => res(i); i.onerror = rej; i.src = src; });
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    if (ia.width !== ib.width || ia.height !== ib.height) return 255;
    const pixels = (img) => { const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
                              const g = c.getContext('2d'); g.drawImage(img, 0, 0); return g.getImageData(0, 0, c.width, c.height).data; };
    const pa = pixels(ia), pb = pixels(ib);
    let sum = 0;
    for (let i = 0; i < pa.length; i += 4) sum += Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]);
    return sum / (pa.length / 4 * 3);
  }, 'data:image/png;base64,' + a.toString('base64'), 'data:image/png;base64,' + b.toString('base64'));
}

async function play(url, port) {
  let scores = null, browser = null;
  try {
    scores = await startScores(port);
    browser = await launch(path.join(tmp, 'profile'));
    console.log('web: first visit');
    let page = await openPage(browser, url, watchTheLoad);
    let s = await state(page);
    check(s.screen === 0 || s.globals.username === '', 'the game starts on the start screen');
    const load = await page.evaluate(() => window.clutchLoad);
    const between = load.widths.filter((w) => w > 0 && w < 100);
    check(load.atFirstPaint && between.length > 0 && load.widths[load.widths.length - 1] === 100 && load.hiddenAfterFirstFrame,
          'the loading screen shows from the first paint, its bar rises with the bytes (' + between.length +
          ' steps between 0 and 100 %) and makes way at the first frame');
    check(!s.settings.reducemotion, 'a new player whose system asks for nothing starts with full motion');
    const meta = await page.evaluate(() => ({ viewport: document.querySelector('meta[name=viewport]').content,
                                              label: document.getElementById('keys').getAttribute('aria-label') }));
    check(!/user-scalable|maximum-scale/.test(meta.viewport) && !!meta.label,
          'the page may be zoomed, and its keyboard field has a label (' + meta.label + ')');
    const wasm = page.responses.find((r) => /\.wasm$/.test(r.url) && !r.sw);
    check(wasm && wasm.status === 200 && wasm.headers['content-type'] === 'application/wasm' &&
          wasm.headers['content-encoding'] === 'br' && /immutable/.test(wasm.headers['cache-control'] || ''),
          'the wasm comes as application/wasm, brotli-compressed, cached long by its hashed name');

    // The page against the native off-screen render of the same screen: the name dialog over
    // the start screen, before anything is typed.
    if (args.clutch) {
      await sleep(500);
      const shot = await (await page.$('#canvas')).screenshot({ type: 'png' });
      const native = path.join(tmp, 'native.png');
      execFileSync(args.clutch, ['--headless', '--data-dir', path.join(tmp, 'native-data'), '--score-server', 'off',
                                 '--seed', '1', '--steps', String(Math.max(1, s.step)), '--screenshot', native]);
      fs.writeFileSync(path.join(tmp, 'web.png'), shot);
      const diff = await pictureDifference(page, shot, fs.readFileSync(native));
      check(diff < kMaxPictureDifference, 'the page draws the start screen as the native render does (mean difference ' + diff.toFixed(2) + ' of 255)');
    }

    // From here on a phone's viewport: the canvas follows the resize and taps still land where
    // they are aimed.
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      await waitFor(page, () => { const b = window.Module && Module.canvas && Module.canvas.getBoundingClientRect();
                                  return b && (Math.abs(b.width - 390) < 1 || Math.abs(b.height - 844) < 1); },
                    15000, 'the canvas to follow the viewport');
    } catch (e) { /* the check below says what the canvas became */ }
    const box = await page.evaluate(() => { const b = Module.canvas.getBoundingClientRect(); return [b.width, b.height]; });
    check(Math.abs(box[0] / box[1] - W / H) < 0.01 && (Math.abs(box[0] - 390) < 1 || Math.abs(box[1] - 844) < 1),
          'the canvas fills the phone\'s viewport in portrait (' + box[0].toFixed(0) + ' x ' + box[1].toFixed(0) + ')');

    // The name, typed into the page's keyboard field, then confirmed (the viewport's change
    // reloaded the page: the field takes keys once the name dialog is open again).
    await waitFor(page, () => window.clutch.state() !== null && document.activeElement === document.getElementById('keys'),
                  30000, 'the name field');
    await page.keyboard.type('Web<Tester>');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.clutch.state().globals.pid !== '', 15000, 'the registration');
    s = await state(page);
    check(s.globals.username === 'Web<Tester>', 'the typed name is the player\'s (' + s.globals.username + ')');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen');
    s = await state(page);

    // Taps on the egg until it hatches; each touch is one press on the egg, never two. The
    // player's presses are counted (the autoclicker takes clicks off the egg too, once a
    // second), and a press's copy would come within the steps after it.
    const gold0 = s.globals.gold, eggs0 = s.globals.eggclicks;
    const left0 = s.globals.eggclicksleft;
    const presses0 = eggPresses(s);
    const sounds0 = await page.evaluate(() => window.clutch.soundsPlayed());
    await tap(page, s.egg.x, s.egg.y, 'touch');
    s = await afterPress(page, presses0);
    check(eggPresses(s) === presses0 + 1, 'one touch is one press on the egg (' + presses0 + ' -> ' + eggPresses(s) + ')');
    let heard = true;
    try {
      await waitFor(page, (n) => window.clutch.soundsPlayed() > n && window.clutch.audio() === 'running', 5000, 'the sound', sounds0);
    } catch (e) {
      heard = false;
    }
    const audio = await page.evaluate(() => [window.clutch.soundsPlayed(), window.clutch.audio()]);
    check(heard, 'a tap is heard: effects started ' + sounds0 + ' -> ' + audio[0] + ', the audio ' + audio[1]);
    const buzzes = await page.evaluate(() => window.clutchBuzzes.slice());
    check(buzzes.length > 0 && buzzes[0] === 8, 'a tap vibrates the phone (' + JSON.stringify(buzzes) + ' ms)');
    const presses1 = eggPresses(await state(page));
    await tap(page, s.egg.x, s.egg.y, 'mouse');
    s = await afterPress(page, presses1);
    check(eggPresses(s) === presses1 + 1, 'one mouse click is one press on the egg (' + presses1 + ' -> ' + eggPresses(s) + ')');
    let taps = 2;
    while (s.globals.eggclicks === eggs0 && taps < 400) {
      await tap(page, s.egg.x, s.egg.y, taps % 2 ? 'mouse' : 'touch');
      await sleep(30);
      taps++;
      if (taps % 10 === 0) s = await state(page);
    }
    await sleep(1500);
    s = await state(page);
    check(s.globals.eggclicksleft > 0 && taps >= left0, 'the egg hatched after ' + taps + ' taps');
    check((await page.evaluate(() => window.clutchBuzzes.includes(35))), 'a hatch vibrates longer');
    const view = await page.evaluate(() => [window.visualViewport.scale, window.scrollX, window.scrollY]);
    check(view[0] === 1 && view[1] === 0 && view[2] === 0, 'quick taps neither zoom nor scroll the page');
    check(s.globals.gold > gold0, 'gold rose (' + gold0 + ' -> ' + s.globals.gold + ')');
    check(s.globals.eggclicks > eggs0, 'the next egg is larger (' + eggs0 + ' -> ' + s.globals.eggclicks + ' clicks)');
    const progress = s.globals;

    // A reload keeps the progress: the saves went to IndexedDB.
    await page.evaluate(() => new Promise((res) => { Module.onSavesStored = res; Module._clutch_suspend(); setTimeout(res, 3000); }));
    await page.reload({ waitUntil: 'load' });
    await waitFor(page, () => window.clutch && window.Module && Module._clutch_dump_state && window.clutch.state() !== null, 30000, 'the game to start again');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen after the reload');
    s = await state(page);
    check(s.globals.pid === progress.pid && s.globals.eggclicks === progress.eggclicks && s.globals.gold >= progress.gold,
          'a reload keeps the progress (eggs ' + s.globals.eggclicks + ', gold ' + s.globals.gold + ')');

    // The same state drawn by both: the achievements screen of this player, in the page and in
    // the native off-screen render made from the page's own save files.
    if (args.clutch) {
      await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
      // Leaving the phone's viewport reloads the page: the game starts again.
      await waitFor(page, () => window.clutch.state().egg !== null && Math.abs(Module.canvas.getBoundingClientRect().height - 1280) < 1,
                    30000, 'the game at the desktop\'s viewport');
      // The screen has been shown for as many steps as the native render gives it.
      await waitFor(page, (wh) => { const b = Module.canvas.getBoundingClientRect(); return Math.abs(b.width - wh[0]) < 1 && Math.abs(b.height - wh[1]) < 1; },
                    15000, 'the canvas at the full size', [W, H]);
      const resized = (await state(page)).step;
      await waitFor(page, (n) => window.clutch.state().step > n + 2, 15000, 'steps after the resize', resized);
      const ach = entity(s, 'oTabAchievements');
      const ax = (ach.bbox[0] + ach.bbox[2]) / 2, ay = (ach.bbox[1] + ach.bbox[3]) / 2;
      await tap(page, ax, ay, 'mouse');
      await waitFor(page, () => window.clutch.state().screen === 5, 15000, 'the achievements screen');
      const shown = (await state(page)).step;
      await waitFor(page, (n) => window.clutch.state().step >= n + 90, 15000, 'the achievements screen drawn', shown);
      const shot = await (await page.$('#canvas')).screenshot({ type: 'png' });
      const saves = await page.evaluate(() => Module.FS.readdir('/clutch').filter((f) => f.endsWith('.ini'))
        .map((f) => [f, Array.from(Module.FS.readFile('/clutch/' + f))]));
      const dir = path.join(tmp, 'native-saves');
      fs.mkdirSync(dir, { recursive: true });
      for (const [f, bytes] of saves) fs.writeFileSync(path.join(dir, f), Buffer.from(bytes));
      const script = path.join(tmp, 'achievements.script');
      fs.writeFileSync(script, '30 press ' + ax + ' ' + ay + '\n');
      const native = path.join(tmp, 'native-achievements.png');
      execFileSync(args.clutch, ['--headless', '--data-dir', dir, '--score-server', 'off', '--seed', '1',
                                 '--script', script, '--steps', '120', '--screenshot', native]);
      fs.writeFileSync(path.join(tmp, 'web-achievements.png'), shot);
      const diff = await pictureDifference(page, shot, fs.readFileSync(native));
      check(diff < kMaxPictureDifference, 'the page draws the achievements screen of the same saves as the native render does (mean difference ' +
                      diff.toFixed(2) + ' of 255)');
      s = await state(page);
    }

    // The leaderboard screen shows the player's own row.
    const tab = entity(s, 'oTabLeaderboard');
    await tap(page, (tab.bbox[0] + tab.bbox[2]) / 2, (tab.bbox[1] + tab.bbox[3]) / 2, 'touch');
    // The screen asks the server for its rows: they may take a moment.
    let own = true;
    try {
      await waitFor(page, () => { const l = window.clutch.state().leaderboard;
                                  return l && l.rows.some((r) => JSON.stringify(r).includes('Web<Tester>')); }, 15000,
                    'the own row');
    } catch (e) {
      own = false;
    }
    s = await state(page);
    check(own, 'the leaderboard screen shows the player\'s own row' + (own ? '' : ': ' + JSON.stringify(s.leaderboard)));

    await savesLeaveTheBrowser(browser, page, url);

    // With the server stopped the game starts from the service worker and plays.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const board = await browser.newPage();
    await board.goto(url + 'leaderboard', { waitUntil: 'load' });
    await stop(scores);
    scores = null;
    await leaderboardOffline(board, url);
    await board.close();
    await page.goto(url, { waitUntil: 'load' });
    await waitFor(page, () => window.clutch && window.Module && Module._clutch_dump_state && window.clutch.state() !== null, 30000,
                  'the game to start with the server stopped');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen offline');
    s = await state(page);
    const presses2 = eggPresses(s);
    await tap(page, s.egg.x, s.egg.y, 'touch');
    s = await afterPress(page, presses2);
    check(eggPresses(s) === presses2 + 1, 'with the server stopped the game starts from the service worker and plays');
    check(page.errors.length === 0, 'no script errors' + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    if (browser) await browser.close();
    await stop(scores);
  }
}

// The leaderboard page, seen once with the server up (`page`), comes from the service worker
// with the server stopped: the last copy, marked with its time, with its link to the game.
async function leaderboardOffline(page, url) {
  const res = await page.goto(url + 'leaderboard', { waitUntil: 'load' });
  const seen = await page.evaluate(() => ({ text: document.body.innerText,
                                            home: Array.from(document.links).some((a) => a.getAttribute('href') === '/') }));
  check(res && res.status() === 200 && res.fromServiceWorker() && /As of \d{4}-\d\d-\d\d \d\d:\d\d UTC/.test(seen.text) &&
        seen.text.includes('Web<Tester>'),
        'offline, /leaderboard is its last copy, marked with its time (' + (seen.text.match(/As of [^:]*:\d\d UTC/) || ['no time'])[0] + ')');
  check(seen.home, 'the leaderboard page links to the game');
}

// Waits for a file to appear in a folder (a download finishing), by polling the folder.
async function fileIn(dir, pattern, ms) {
  const t0 = Date.now();
  while (Date.now() - t0 < ms) {
    const f = fs.readdirSync(dir).find((n) => pattern.test(n));
    if (f) return path.join(dir, f);
    await sleep(50);
  }
  return null;
}

const tapEntity = (page, e) => tap(page, (e.bbox[0] + e.bbox[2]) / 2, (e.bbox[1] + e.bbox[3]) / 2, 'mouse');

// On the leaderboard screen: the save leaves the browser as a download and on the clipboard and
// imports on the desktop; a desktop export comes back in through the file picker (with other
// text on the clipboard, which is passed over).
async function savesLeaveTheBrowser(browser, page, url) {
  console.log('web: the save leaves the browser and comes back');
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await browser.defaultBrowserContext().overridePermissions(new URL(url).origin, ['clipboard-read', 'clipboard-write',
                                                                                     'clipboard-sanitized-write']);
  await page.bringToFront(); // the clipboard is the focused page's
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }); // a phone's
  // A change to a phone's viewport reloads the page: back to the leaderboard screen.
  await waitFor(page, () => window.clutch.state().egg !== null, 30000, 'the game on a phone');
  let s = await state(page);
  await tapEntity(page, s.entities.find((e) => /TabLeaderboard$/.test(e.name)));
  await waitFor(page, () => window.clutch.state().entities.some((e) => /SettingsGear$/.test(e.name)), 5000, 'the leaderboard screen');
  s = await state(page);
  await tapEntity(page, s.entities.find((e) => /SettingsGear$/.test(e.name)));
  await waitFor(page, () => window.clutch.state().panel, 5000, 'the settings panel');
  const buttons = (await state(page)).panel.buttons;
  check(!!buttons.vibration, 'on a phone the settings have a vibration row');
  await tap(page, buttons.export[0], buttons.export[1], 'mouse');
  const file = await fileIn(downloads, /^clutch-save-\d{8}-\d{6}\.txt$/, 10000);
  check(file !== null, 'the export is downloaded as ' + (file ? path.basename(file) : 'clutch-save-<time>.txt'));
  if (!file) return;
  s = await state(page);
  check(!/\//.test(s.panel.status) && /downloads/.test(s.panel.status),
        'the panel names no path inside the browser (' + s.panel.status.replace(/\n/g, ' ') + ')');
  const exported = fs.readFileSync(file, 'utf8').trim();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(copied.trim() === exported, 'the export is on the clipboard too');

  const desk = path.join(tmp, 'desktop-import');
  fs.mkdirSync(desk, { recursive: true });
  let imported = '';
  try {
    execFileSync(args.clutch, ['--data-dir', desk, '--import-save', file], { stdio: 'pipe' });
    execFileSync(args.clutch, ['--headless', '--data-dir', desk, '--score-server', 'off', '--steps', '1',
                               '--dump-state', path.join(tmp, 'desktop-import.json')], { stdio: 'pipe' });
    imported = JSON.parse(fs.readFileSync(path.join(tmp, 'desktop-import.json'), 'utf8')).globals.pid;
  } catch (e) {
    imported = 'refused: ' + (e.stderr || e.message);
  }
  check(imported === s.globals.pid, 'the browser\'s export imports on the desktop (' + imported + ')');

  // A desktop player's save, exported, then picked in the page.
  const deskSave = path.join(tmp, 'desktop-save');
  const script = path.join(tmp, 'desktop.script');
  fs.writeFileSync(script, '3 text Desktop\n20 press 360 690\n23 press 360 690\n');
  execFileSync(args.clutch, ['--headless', '--data-dir', deskSave, '--score-server', 'off', '--script', script, '--steps', '40']);
  const deskFile = path.join(tmp, 'desktop-export.txt');
  execFileSync(args.clutch, ['--data-dir', deskSave, '--export-save', deskFile]);
  await page.evaluate(() => navigator.clipboard.writeText('a note, not a save'));
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }),
                                       tap(page, buttons.import[0], buttons.import[1], 'mouse')]);
  await chooser.accept([deskFile]);
  await waitFor(page, () => window.clutch.state().panel && window.clutch.state().panel.armed, 10000, 'the picked save to be accepted');
  await tap(page, buttons.import[0], buttons.import[1], 'mouse');
  let back = true;
  try {
    await waitFor(page, () => window.clutch.state().globals.username === 'Desktop', 10000, 'the imported save');
  } catch (e) {
    back = false;
  }
  check(back, 'a desktop export imports in the page through the file picker');
}

// A name in Chinese and Arabic, typed into the name dialog of a first visit: the page fetches
// the fallback fonts only then (none before), and once they are in the name is drawn with them,
// not as the boxes of letters no font has. The screenshot is kept.
async function namesInOtherScripts(port) {
  const url = 'http://127.0.0.1:' + port + '/';
  let scores = null, browser = null;
  try {
    scores = await startScores(port);
    browser = await launch(path.join(tmp, 'profile-scripts'));
    console.log('web: a name in Chinese and Arabic');
    const page = await openPage(browser, url);
    const fonts = () => page.responses.filter((r) => /\/fonts\/[^/]+\.ttf$/.test(r.url));
    await waitFor(page, () => document.activeElement === document.getElementById('keys'), 30000, 'the name field');
    check(fonts().length === 0, 'a first visit fetches no fallback font');
    const arrived = () => page.evaluate(() => Module.clutchFontsArrived || 0);
    const canvas = await page.$('#canvas');
    await page.keyboard.type('\uE000\uE001\uE002 \uE003\uE004\uE005'); // letters no font has: boxes
    await waitFor(page, () => true, 1000, 'a frame', undefined, 'raf');
    const boxes = await canvas.screenshot({ type: 'png' });
    for (let i = 0; i < 7; i++) await page.keyboard.press('Backspace');
    await page.keyboard.type('李小龍 محمد');
    await waitFor(page, () => (Module.clutchFontsArrived || 0) >= 2, 30000, 'the fallback fonts');
    await waitFor(page, () => true, 1000, 'a frame', undefined, 'raf');
    await waitFor(page, () => true, 1000, 'another frame', undefined, 'raf');
    const drawn = await canvas.screenshot({ type: 'png' });
    fs.writeFileSync(path.join(tmp, 'names-in-other-scripts.png'), drawn);
    const names = fonts().map((r) => path.basename(r.url)).sort();
    const diff = await pictureDifference(page, boxes, drawn);
    check(names.includes('DroidSansFallbackFull.ttf') && names.includes('NotoSansArabic-Regular.ttf') && (await arrived()) >= 2,
          'the name fetches the fonts it needs (' + names.join(', ') + ')');
    check(diff > 0.05, 'the name is drawn with them, not as boxes (mean difference from the boxes ' + diff.toFixed(3) + ' of 255)');
    check(page.errors.length === 0, 'no script errors' + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    if (browser) await browser.close();
    await stop(scores);
  }
}

async function hostileLeaderboard(port) {
  const url = 'http://127.0.0.1:' + port + '/';
  let scores = null, browser = null;
  try {
    scores = await startScores(port);
    browser = await launch(path.join(tmp, 'profile-lb'));
    console.log('web: the leaderboard page');
    // Names fit the server's 24 characters; it turns ';' into a blank itself.
    const hostile = ['<script>h=1</script>"\';', '<img src=x onerror=h=2>'];
    const ids = [];
    for (const name of hostile) {
      const res = await fetch(url + 'Shellquake/sq_player.php', {
        method: 'POST', body: 'f=u&pid=&n=' + encodeURIComponent(name) + '&s=42',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
      const reply = await res.text();
      ids.push((reply.match(/ID_[0-9a-f]{32}/) || [''])[0]);
    }
    check(ids.every((id) => id !== ''), 'players with hostile names register');
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1 }); // a phone's width
    let dialogs = 0;
    page.on('dialog', (d) => { dialogs++; d.dismiss(); });
    await page.goto(url + 'leaderboard', { waitUntil: 'load' });
    await sleep(300);
    const seen = await page.evaluate(() => ({ h: window.h, text: document.body.innerText, scripts: document.scripts.length,
                                              imgs: document.images.length,
                                              wide: document.documentElement.scrollWidth > window.innerWidth }));
    check(seen.h === undefined && dialogs === 0 && seen.scripts === 0 && seen.imgs === 0, 'nothing of the names runs');
    check(hostile.every((n) => seen.text.includes(n.replace(/;/g, ' ').trim())), 'the names show as they were sent');
    check(ids.every((id) => !seen.text.includes(id)) && /ID_[0-9a-f]{16}\b/.test(seen.text),
          'rows show public ids, never player ids');
    check(!seen.wide, 'the page fits a phone\'s width');
  } finally {
    if (browser) await browser.close();
    await stop(scores);
  }
}

// A stand-in for the page's server whose score posts cannot get through, whose replies are too
// large, or never come: the game's posts give up (on the size cap, on the time-out) and the
// game goes on.
async function badServer(port) {
  const http = require('http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  let mode = 'large';
  const server = http.createServer((req, res) => {
    if (req.method === 'POST') {
      if (mode === 'down') return req.socket.destroy(); // as a score server that cannot be reached
      if (mode === 'large') res.end('x'.repeat(200 * 1024)); // past the 64 KB cap
      return; // 'hang': no reply at all
    }
    const name = req.url === '/' ? 'index.html' : path.basename(req.url.split('?')[0]);
    const file = path.join(args.web, name);
    if (!fs.existsSync(file)) { res.statusCode = 404; return res.end(); }
    res.setHeader('Content-Type', types[path.extname(name)] || 'application/octet-stream');
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  const url = 'http://127.0.0.1:' + port + '/';
  // A first visit while the scores cannot be reached: the new player names the egg and plays
  // at once, and is registered later.
  mode = 'down';
  let first = null;
  try {
    first = await launch(path.join(tmp, 'profile-down'));
    console.log('web: a first visit with the score server unreachable, on a system that asks for less motion');
    const page = await openPage(first, url, (p) => p.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]));
    check((await state(page)).settings.reducemotion, 'a new player whose system asks for less motion starts with reduced motion on');
    await page.keyboard.type('Offline');
    await page.keyboard.press('Enter');
    let reached = true;
    try {
      await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen');
    } catch (e) {
      reached = false;
    }
    let s = await state(page);
    check(reached && s.globals.username === 'Offline' && s.globals.pid === '',
          'the new player reaches the egg screen with no player id yet (name ' + s.globals.username + ', pid "' + s.globals.pid + '")');
    if (reached) {
      // The player's own presses are counted: the autoclicker takes clicks off the egg too.
      const left = s.globals.eggclicksleft, eggs = s.globals.eggclicks, presses = eggPresses(s);
      await tap(page, s.egg.x, s.egg.y, 'touch');
      s = await afterPress(page, presses);
      check(eggPresses(s) === presses + 1 && (s.globals.eggclicksleft < left || s.globals.eggclicks > eggs),
            'and plays: a tap takes a click off the egg (' + left + ' -> ' + s.globals.eggclicksleft + ')');
    }
    check(page.errors.length === 0, 'no script errors' + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    if (first) await first.close();
  }

  let browser = null;
  try {
    browser = await launch(path.join(tmp, 'profile-bad'));
    console.log('web: a server whose replies are too large, or never come');
    for (const [m, wanted, within] of [['large', 'larger than the limit', 10000], ['hang', 'no reply', 20000]]) {
      mode = m;
      const page = await openPage(browser, url);
      const lines = [];
      page.on('console', (msg) => lines.push(msg.text()));
      await page.keyboard.type('Slow');
      await page.keyboard.press('Enter');
      const t0 = Date.now();
      while (Date.now() - t0 < within && !lines.some((l) => l.includes(wanted))) await sleep(100);
      const step0 = (await state(page)).step;
      let alive = true;
      try {
        await waitFor(page, (n) => window.clutch.state().step > n, 10000, 'a step after the post gave up', step0);
      } catch (e) {
        alive = false;
      }
      check(lines.some((l) => l.includes(wanted)) && alive,
            'the post gives up (' + wanted + ') after ' + ((Date.now() - t0) / 1000).toFixed(1) + ' s, and the game runs on');
      await page.close();
    }
  } finally {
    if (browser) await browser.close();
    server.closeAllConnections && server.closeAllConnections();
    server.close();
  }
}

// The figures of several runs: min / median / max.
function spread(values, unit) {
  const v = values.slice().sort((a, b) => a - b);
  return v[0] + ' / ' + v[Math.floor(v.length / 2)] + ' / ' + v[v.length - 1] + (unit || '') + ' (min / median / max of ' + v.length + ')';
}

// The network and CPU of the cold first-frame runs: a good phone on a fast connection.
const kFirstFrameProfile = { downloadKbps: 40000, uploadKbps: 10000, rttMs: 20, cpuSlowdown: 2 };
const kRuns = 5;

// The first frame of a first visit (a fresh profile: nothing cached, no service worker) at
// kFirstFrameProfile, several times.
async function coldFirstFrames(url) {
  const p = kFirstFrameProfile;
  const times = [];
  for (let i = 0; i < kRuns; i++) {
    const browser = await launch(path.join(tmp, 'profile-cold-' + i));
    try {
      const page = await browser.newPage();
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      const cdp = await page.target().createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: p.rttMs,
        downloadThroughput: p.downloadKbps * 1000 / 8, uploadThroughput: p.uploadKbps * 1000 / 8 });
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: p.cpuSlowdown });
      await page.evaluateOnNewDocument(() => {
        document.addEventListener('DOMContentLoaded', () => {
          const first = window.Module.clutchFirstFrame;
          window.Module.clutchFirstFrame = () => { window.clutchFirstFrameMs = performance.now(); first(); };
        });
      });
      await page.goto(url, { waitUntil: 'load' });
      await waitFor(page, () => window.clutchFirstFrameMs > 0, 60000, 'the first frame');
      times.push(Math.round(await page.evaluate(() => window.clutchFirstFrameMs)));
    } finally {
      await browser.close();
    }
  }
  console.log('bench: first frame of a first visit at ' + p.downloadKbps / 1000 + ' Mbit/s down, ' + p.uploadKbps / 1000 +
              ' up, ' + p.rttMs + ' ms round trip, CPU ' + p.cpuSlowdown + 'x slower: ' + spread(times, ' ms') + ' (target < 1500 ms)');
}

// Lighthouse's mobile audit (its own simulated throttling: 150 ms round trip, 1.6 Mbit/s, CPU
// 4x slower, a phone's screen) of the game page and /leaderboard, several times each.
async function lighthouseRuns(url) {
  const { default: lighthouse } = await import('lighthouse');
  for (const [name, target, wanted] of [['the game page', url, '>= 90 / >= 95'], ['/leaderboard', url + 'leaderboard', '>= 90 / 100']]) {
    const perf = [], a11y = [];
    for (let i = 0; i < 3; i++) {
      const browser = await launch(path.join(tmp, 'profile-lh-' + perf.length + '-' + name.length));
      try {
        const port = Number(new URL(browser.wsEndpoint()).port);
        const r = await lighthouse(target, { port, output: 'json', logLevel: 'error',
                                             onlyCategories: ['performance', 'accessibility'] });
        perf.push(Math.round(r.lhr.categories.performance.score * 100));
        a11y.push(Math.round(r.lhr.categories.accessibility.score * 100));
        if (i === 0) {
          const failed = Object.values(r.lhr.audits).filter((x) => x.score !== null && x.score < 0.9 &&
                                                             ['numeric', 'binary'].includes(x.scoreDisplayMode));
          for (const f of failed) console.log('bench:   ' + name + ': ' + f.id + ' ' + (f.displayValue || f.score));
        }
      } finally {
        await browser.close();
      }
    }
    console.log('bench: Lighthouse mobile, ' + name + ': performance ' + spread(perf) + ', accessibility ' + spread(a11y) +
                ' (target ' + wanted + ')');
  }
}

// The machine's load average (1, 5, 15 minutes), as uptime prints it: the figures depend on it.
function machineLoad() {
  return os.loadavg().map((l) => l.toFixed(2)).join(', ');
}

async function bench(url, port) {
  let scores = null, browser = null;
  console.log('bench: ' + os.cpus().length + ' cores, load average ' + machineLoad() + ' at the start');
  try {
    scores = await startScores(port);
    await coldFirstFrames(url);
    await lighthouseRuns(url);
    browser = await launch(path.join(tmp, 'profile-bench'));
    const page = await browser.newPage();
    await page.setViewport({ width: W, height: H, deviceScaleFactor: 1 });
    const cdp = await page.target().createCDPSession();
    await cdp.send('Network.enable');
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    const firstFrame = async () => {
      bytes = 0;
      await page.goto(url, { waitUntil: 'load' });
      await waitFor(page, () => window.clutch.state().step > 0, 30000, 'the first frame', undefined, 'raf');
      const ms = await page.evaluate(() => performance.now());
      await sleep(500); // the last transfers' reports arrive a little after the frame
      return [Math.round(ms), bytes];
    };
    const [cold, coldBytes] = await firstFrame();
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await sleep(500);
    // Warm loads vary with the machine's load: the median of several.
    const warmRuns = [];
    for (let i = 0; i < 5; i++) warmRuns.push(await firstFrame());
    warmRuns.sort((a, b) => a[0] - b[0]);
    const [warm, warmBytes] = warmRuns[2];
    console.log('bench: first frame cold ' + cold + ' ms, ' + coldBytes + ' bytes transferred (target < 1500 ms)');
    console.log('bench: first frame warm ' + warm + ' ms (median of 5, ' + warmRuns[0][0] + '..' + warmRuns[4][0] +
                ' ms), ' + warmBytes + ' bytes transferred (target < 500 ms)');

    // Step + draw per frame while eggs hatch and burst into fragments.
    await page.keyboard.type('Bench');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen');
    let s = await state(page);
    await page.evaluate(() => Module._clutch_frame_times());
    const bursts = 5;
    const eggs0 = s.globals.eggclicks;
    for (let hatched = 0; hatched < bursts;) {
      await tap(page, s.egg.x, s.egg.y, 'mouse');
      await sleep(20);
      const now = await state(page);
      if (now.globals.eggclicks !== s.globals.eggclicks) { hatched++; await sleep(1200); }
      s = now;
    }
    const times = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._clutch_frame_times())));
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    console.log('bench: step + draw over ' + times.length + ' frames with ' + bursts + ' hatch bursts (' + eggs0 + ' -> ' +
                s.globals.eggclicks + ' clicks an egg): p50 ' + at(0.5).toFixed(2) + ' ms, p99 ' + at(0.99).toFixed(2) +
                ' ms, max ' + times[times.length - 1].toFixed(2) + ' ms (target p99 < 8 ms, software WebGL)');
  } finally {
    if (browser) await browser.close();
    await stop(scores);
    console.log('bench: load average ' + machineLoad() + ' at the end');
  }
}

let stopped = false;
(async () => {
  const port = await freePort();
  const url = 'http://127.0.0.1:' + port + '/';
  try {
    if (args.bench) {
      await bench(url, port);
    } else {
      await play(url, port);
      await hostileLeaderboard(await freePort());
      await namesInOtherScripts(await freePort());
      await badServer(await freePort());
    }
  } catch (e) {
    // The check under way failed, and the ones after it did not run.
    stopped = true;
    check(false, e.message);
  }
  if (!args.bench) console.log('web: ' + failures.length + ' of ' + checks + ' checks failed' + (stopped ? ' (the rest did not run)' : ''));
  if (failures.length === 0 && !process.env.CLUTCH_WEB_KEEP) fs.rmSync(tmp, { recursive: true, force: true });
  else console.log('web: files kept in ' + tmp);
  process.exit(failures.length ? 1 : 0);
})();
