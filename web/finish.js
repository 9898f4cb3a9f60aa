// Finishes the web build: names with a hash of their content for the code and the data, the
// web app's manifest and service worker, and a gzip and a brotli copy of every file worth
// compressing (the score server sends them to browsers that take them). The service worker's
// cache is named after the build's content, so a new build replaces the old one and an
// unchanged build keeps its cache.
//   node web/finish.js OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const zlib = require('zlib');

const out = process.argv[2];
if (!out) {
  console.error('usage: node web/finish.js OUT_DIR');
  process.exit(2);
}

// The code and the data get names that carry a hash of their content, so that browsers may
// keep them for a year (the score server says so for such names); the page and the service
// worker keep their names and are checked each time.
const short = (data) => crypto.createHash('sha256').update(data).digest('hex').slice(0, 12);
for (const f of fs.readdirSync(out)) if (/^(index|later)\.[0-9a-f]{12}\.(js|wasm|data)(\.gz|\.br)?$/.test(f)) fs.rmSync(path.join(out, f));
const named = {};
for (const ext of ['wasm', 'data']) {
  const data = fs.readFileSync(path.join(out, 'index.' + ext));
  named[ext] = 'index.' + short(data) + '.' + ext;
  fs.renameSync(path.join(out, 'index.' + ext), path.join(out, named[ext]));
}
function replaceOnce(text, from, to, where) {
  if (!text.includes(from)) throw new Error('finish: ' + where + ' has no ' + from);
  return text.split(from).join(to);
}
let js = fs.readFileSync(path.join(out, 'index.js'), 'utf8');
js = replaceOnce(js, 'wasmBinaryFile="index.wasm"', 'wasmBinaryFile="' + named.wasm + '"', 'index.js');
js = replaceOnce(js, 'var REMOTE_PACKAGE_BASE="index.data"', 'var REMOTE_PACKAGE_BASE="' + named.data + '"', 'index.js');
named.js = 'index.' + short(js) + '.js';
fs.writeFileSync(path.join(out, named.js), js);
fs.rmSync(path.join(out, 'index.js'));
// The pictures that come after the first frame: their package and its loader, named the same way.
const laterData = fs.readFileSync(path.join(out, 'later.data'));
named.laterData = 'later.' + short(laterData) + '.data';
fs.renameSync(path.join(out, 'later.data'), path.join(out, named.laterData));
let laterJs = fs.readFileSync(path.join(out, 'later.js'), 'utf8');
laterJs = replaceOnce(laterJs, "REMOTE_PACKAGE_BASE = 'later.data'", "REMOTE_PACKAGE_BASE = '" + named.laterData + "'", 'later.js');
named.laterJs = 'later.' + short(laterJs) + '.js';
fs.writeFileSync(path.join(out, named.laterJs), laterJs);
fs.rmSync(path.join(out, 'later.js'));
let html = fs.readFileSync(path.join(out, 'index.html'), 'utf8');
html = replaceOnce(html, 'src="index.js"', 'src="' + named.js + '"', 'index.html');
// The page fetches the wasm itself, at once, and counts its bytes for the loading screen.
html = replaceOnce(html, '@WASM@', named.wasm, 'index.html');
html = replaceOnce(html, '@LATER@', named.laterJs, 'index.html');
html = replaceOnce(html, '@WASM_BYTES@', String(fs.statSync(path.join(out, named.wasm)).size), 'index.html');
html = replaceOnce(html, '@DATA_BYTES@', String(fs.statSync(path.join(out, named.data)).size), 'index.html');
fs.writeFileSync(path.join(out, 'index.html'), html);

const theme = '#2e7d4f';
const manifest = {
  name: 'Clutch',
  short_name: 'Clutch',
  description: 'Hatch dinosaur eggs, one tap at a time.',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  background_color: '#1b3a2a',
  theme_color: theme,
  icons: [
    { src: 'icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any maskable' },
    { src: 'icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any maskable' },
  ],
};
fs.writeFileSync(path.join(out, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// What the game needs to start with no server: the page, its code, its data, the app's files.
const files = ['index.html', named.js, named.wasm, named.data, named.laterJs, named.laterData, 'manifest.webmanifest',
               'icon-192.png', 'icon-512.png'];
const hash = crypto.createHash('sha256');
for (const f of files) hash.update(fs.readFileSync(path.join(out, f)));
const version = hash.digest('hex').slice(0, 16);
const template = fs.readFileSync(path.join(__dirname, 'sw.js'), 'utf8');
fs.writeFileSync(path.join(out, 'sw.js'),
                 template.replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...files])));

// The fallback fonts are fetched when a name needs one; they are not among the files kept for
// a start with no network until they have been fetched once.
const fonts = fs.existsSync(path.join(out, 'fonts')) ?
  fs.readdirSync(path.join(out, 'fonts')).filter((f) => f.endsWith('.ttf')).map((f) => 'fonts/' + f) : [];
for (const f of ['index.html', named.js, named.wasm, named.data, named.laterJs, named.laterData, 'manifest.webmanifest',
                 'sw.js', ...fonts]) {
  const file = path.join(out, f);
  const data = fs.readFileSync(file);
  fs.writeFileSync(file + '.gz', zlib.gzipSync(data, { level: 9 }));
  fs.writeFileSync(file + '.br', zlib.brotliCompressSync(data, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  }));
}
console.log('finish: cache ' + version);
