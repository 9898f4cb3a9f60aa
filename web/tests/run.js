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

async function openPage(browser, url) {
  const page = await browser.newPage();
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
const entity = (s, name) => s.entities.find((e) => e.name === name);

// A tap at a point of the 720 x 1280 screen, as a finger on the canvas as the page shows it.
async function tap(page, x, y, how) {
  const r = await page.evaluate(() => { const b = Module.canvas.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });
  const px = r[0] + (x * r[2]) / W, py = r[1] + (y * r[3]) / H;
  if (how === 'mouse') await page.mouse.click(px, py);
  else await page.touchscreen.tap(px, py);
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
    let page = await openPage(browser, url);
    let s = await state(page);
    check(s.screen === 0 || s.globals.username === '', 'the game starts on the start screen');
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
    await sleep(300);
    const box = await page.evaluate(() => { const b = Module.canvas.getBoundingClientRect(); return [b.width, b.height]; });
    check(Math.abs(box[0] / box[1] - W / H) < 0.01 && (Math.abs(box[0] - 390) < 1 || Math.abs(box[1] - 844) < 1),
          'the canvas fills the phone\'s viewport in portrait (' + box[0].toFixed(0) + ' x ' + box[1].toFixed(0) + ')');

    // The name, typed into the page's keyboard field, then confirmed.
    await page.keyboard.type('Web<Tester>');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.clutch.state().globals.pid !== '', 15000, 'the registration');
    s = await state(page);
    check(s.globals.username === 'Web<Tester>', 'the typed name is the player\'s (' + s.globals.username + ')');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen');
    s = await state(page);

    // Taps on the egg until it hatches; each touch takes one click off, never two.
    const gold0 = s.globals.gold, eggs0 = s.globals.eggclicks;
    const left0 = s.globals.eggclicksleft;
    await tap(page, s.egg.x, s.egg.y, 'touch');
    await sleep(200);
    s = await state(page);
    check(s.globals.eggclicksleft === left0 - 1, 'one touch takes one click off the egg (' + left0 + ' -> ' + s.globals.eggclicksleft + ')');
    await tap(page, s.egg.x, s.egg.y, 'mouse');
    await sleep(200);
    s = await state(page);
    check(s.globals.eggclicksleft === left0 - 2, 'one mouse click takes one click off the egg');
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
      await sleep(500); // the page's resize reaches the game
      const ach = entity(s, 'oTabAchievements');
      const ax = (ach.bbox[0] + ach.bbox[2]) / 2, ay = (ach.bbox[1] + ach.bbox[3]) / 2;
      await tap(page, ax, ay, 'mouse');
      await sleep(1500);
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

    // With the server stopped the game starts from the service worker and plays.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await stop(scores);
    scores = null;
    await page.goto(url, { waitUntil: 'load' });
    await waitFor(page, () => window.clutch && window.Module && Module._clutch_dump_state && window.clutch.state() !== null, 30000,
                  'the game to start with the server stopped');
    await waitFor(page, () => window.clutch.state().egg !== null, 15000, 'the egg screen offline');
    s = await state(page);
    const left1 = s.globals.eggclicksleft;
    await tap(page, s.egg.x, s.egg.y, 'touch');
    await sleep(300);
    s = await state(page);
    check(s.globals.eggclicksleft === left1 - 1 || s.globals.eggclicks > progress.eggclicks,
          'with the server stopped the game starts from the service worker and plays');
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
    console.log('web: a first visit with the score server unreachable');
    const page = await openPage(first, url);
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
      const left = s.globals.eggclicksleft;
      await tap(page, s.egg.x, s.egg.y, 'touch');
      await sleep(300);
      s = await state(page);
      check(s.globals.eggclicksleft === left - 1, 'and plays: a tap takes a click off the egg (' + left + ' -> ' + s.globals.eggclicksleft + ')');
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
      await sleep(300);
      const alive = (await state(page)).step > step0;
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

async function bench(url, port) {
  let scores = null, browser = null;
  try {
    scores = await startScores(port);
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
