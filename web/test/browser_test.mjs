// The web build in a real browser: Debian's Chromium, headless, driven over its DevTools protocol
// (through a pipe, no packages needed), the page served from a local static server.
//   node web/test/browser_test.mjs [--web build-web] [--native build] [--out DIR]
// Checks: the first frame comes; after the intro the canvas holds exactly the native headless
// runner's main menu; keys start a game that runs; a replay recorded natively plays in the page
// to the same end and the same hash over every frame; the page logs no error and asks nothing
// from anywhere but its own server. Prints its figures and ends with "N passed, N failed".
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const webDir = path.resolve(option('--web', 'build-web'));
const nativeDir = path.resolve(option('--native', 'build'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-browser-'));
const outDir = path.resolve(option('--out', work));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const runner = path.join(nativeDir, 'game', 'brinewatch-headless');

let passed = 0, failed = 0;
const check = (ok, what, detail = '') => {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- the native reference

// The runner's main menu after the intro, and a short recorded game to play back in the page.
const nativeRun = (dir, script) => {
  fs.mkdirSync(dir, {recursive: true});
  const r = spawnSync(runner, ['--dir', dir, '--data-dir', path.join(nativeDir, 'game'), '--frames', '5', '-e', script],
                      {encoding: 'utf8', timeout: 120000});
  if (r.status !== 0) throw new Error(`${runner} failed (${r.status}): ${r.stderr}`);
  return r.stdout;
};
const menuShot = path.join(work, 'menu.png');
nativeRun(path.join(work, 'menu'), `frame 10 press SPACE; +40 shot ${menuShot}`);
nativeRun(path.join(work, 'game'),
          'frame 10 press SPACE; +10 press RETURN; +30 down RCONTROL; +10 down RIGHT; +200 up RIGHT; ' +
          '+10 down LEFT; +300 up LEFT; +10 down UP; +40 up UP; +400 press ESCAPE; +5 press Y');
const replays = fs.readdirSync(path.join(work, 'game', 'replays')).filter((f) => f.endsWith('.bwr'));
if (replays.length !== 1) throw new Error(`expected one replay, found ${replays.length}`);
const replayFile = path.join(work, 'game', 'replays', replays[0]);
const nativeReplay = JSON.parse(spawnSync(runner, ['--data-dir', path.join(nativeDir, 'game'), '--replay', replayFile,
                                                   '--frame-hash'], {encoding: 'utf8'}).stdout.trim());

// ---------------------------------------------------------------- the page's server

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png', '.bwr': 'application/octet-stream'};
const files = {
  '/brinewatch.html': path.join(webDir, 'brinewatch.html'),
  '/brinewatch.js': path.join(webDir, 'brinewatch.js'),
  '/brinewatch.wasm': path.join(webDir, 'brinewatch.wasm'),
  '/brinewatch.data': path.join(webDir, 'brinewatch.data'),
  '/test/menu.png': menuShot,
  '/test/game.bwr': replayFile,
};
const server = http.createServer((req, res) => {
  const file = files[new URL(req.url, 'http://x').pathname];
  if (!file) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---------------------------------------------------------------- the browser

const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--no-default-browser-check', '--mute-audio', '--remote-debugging-pipe',
  `--user-data-dir=${path.join(work, 'profile')}`, '--window-size=1000,700', 'about:blank',
], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
browser.stderr.on('data', () => {});

let nextId = 1;
const waiting = new Map();
const listeners = [];
let buffered = '';
browser.stdio[4].on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id && waiting.has(message.id)) {
      const {resolve, reject} = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      for (const listen of listeners) listen(message);
    }
  }
});
const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
  const id = nextId++;
  waiting.set(id, {resolve, reject});
  browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
});

const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
const page = (method, params) => send(method, params, sessionId);

const errors = [], outside = [], consoleLines = [];
listeners.push((m) => {
  if (m.sessionId !== sessionId) return;
  const p = m.params;
  if (m.method === 'Runtime.consoleAPICalled') {
    const text = p.args.map((a) => a.value ?? a.description ?? '').join(' ');
    consoleLines.push(text);
    if (p.type === 'error' || p.type === 'assert') errors.push(text);
  } else if (m.method === 'Runtime.exceptionThrown') {
    errors.push(p.exceptionDetails.exception?.description || p.exceptionDetails.text);
  } else if (m.method === 'Log.entryAdded' && p.entry.level === 'error') {
    errors.push(`${p.entry.text} ${p.entry.url || ''}`);
  } else if (m.method === 'Network.requestWillBeSent') {
    const url = p.request.url;
    if (!url.startsWith(origin + '/') && !url.startsWith('data:') && !url.startsWith('blob:')) outside.push(url);
  }
});
await page('Runtime.enable');
await page('Log.enable');
await page('Network.enable');
await page('Page.enable');
await page('Emulation.setFocusEmulationEnabled', {enabled: true});

const evaluate = async (expression) => {
  const r = await page('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
  return r.result.value;
};
const waitFor = async (expression, ms) => {
  const until = Date.now() + ms;
  for (;;) {
    const value = await evaluate(expression);
    if (value) return value;
    if (Date.now() > until) return value;
    await sleep(50);
  }
};
const key = async (type, code, keyName, keyCode) =>
  page('Input.dispatchKeyEvent', {type, code, key: keyName, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode});
const press = async (code, keyName, keyCode) => {
  await key('keyDown', code, keyName, keyCode);
  await key('keyUp', code, keyName, keyCode);
};
const keys = {
  space: ['Space', ' ', 32], enter: ['Enter', 'Enter', 13], ctrl: ['ControlRight', 'Control', 17],
  right: ['ArrowRight', 'ArrowRight', 39], left: ['ArrowLeft', 'ArrowLeft', 37],
};
// The canvas against a picture of the same size: how many pixels differ, and the first one.
const compareCanvas = (url) => evaluate(`(async () => {
  const img = new Image();
  img.src = ${JSON.stringify(url)};
  await img.decode();
  const off = document.createElement('canvas');
  off.width = 800; off.height = 600;
  const c = off.getContext('2d');
  c.drawImage(img, 0, 0);
  const want = c.getImageData(0, 0, 800, 600).data;
  const got = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 800, 600).data;
  let differ = 0, first = -1;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
      if (first < 0) first = i / 4;
      differ++;
    }
  }
  return {differ, first: first < 0 ? null : [first % 800, Math.floor(first / 800)]};
})()`);
const canvasHash = () => evaluate(`(() => {
  const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 800, 600).data;
  let h = 0;
  for (let i = 0; i < d.length; i += 28) h = (Math.imul(h, 31) + d[i] + (d[i + 1] << 8) + (d[i + 2] << 16)) | 0;
  return h;
})()`);

const figures = {};
try {
  // The game's page: first frame, the intro skipped, the main menu as the native runner drew it.
  const started = Date.now();
  await page('Page.navigate', {url: `${origin}/brinewatch.html`});
  const firstFrame = await waitFor('window.bwFrames > 0 && window.bwFirstFrameMs', 60000);
  check(Boolean(firstFrame), 'the page shows a first frame', firstFrame ? `${Math.round(firstFrame)} ms after navigation` : 'none in 60 s');
  figures.firstFrameMs = Math.round(firstFrame || 0);
  figures.firstFrameWallMs = Date.now() - started;
  await waitFor('window.bwFrames >= 10', 10000);
  await press(...keys.space);
  await sleep(1500);
  const menu = await compareCanvas('/test/menu.png');
  check(menu.differ === 0, 'after the intro the canvas is the native main menu, pixel for pixel',
        `${menu.differ} pixels differ${menu.first ? ', first at ' + menu.first : ''}`);
  await page('Page.captureScreenshot', {format: 'png'}).then(
    (s) => fs.writeFileSync(path.join(outDir, 'web-menu.png'), Buffer.from(s.data, 'base64')));

  // Keys start a game and play it: frames keep coming and the picture is no longer the menu.
  const menuHash = await canvasHash();
  await press(...keys.enter);
  await sleep(500);
  const before = await evaluate('window.bwFrames');
  const playStart = Date.now();
  await key('keyDown', ...keys.ctrl);
  await key('keyDown', ...keys.right);
  await sleep(1500);
  await key('keyUp', ...keys.right);
  await key('keyDown', ...keys.left);
  await sleep(1500);
  await key('keyUp', ...keys.left);
  await key('keyUp', ...keys.ctrl);
  const frames = (await evaluate('window.bwFrames')) - before;
  const seconds = (Date.now() - playStart) / 1000;
  figures.playFps = Math.round(frames / seconds);
  check(frames > 30 * seconds, 'the game runs at frame rate while keys are held', `${frames} frames in ${seconds.toFixed(1)} s`);
  check((await canvasHash()) !== menuHash, 'the keys left the menu for the game');
  await page('Page.captureScreenshot', {format: 'png'}).then(
    (s) => fs.writeFileSync(path.join(outDir, 'web-game.png'), Buffer.from(s.data, 'base64')));

  // A native replay played in the page: the same end and the same frames.
  consoleLines.length = 0;
  const replayStart = Date.now();
  await page('Page.navigate', {url: `${origin}/brinewatch.html?check-replay=/test/game.bwr`});
  let line;
  for (const until = Date.now() + 120000; Date.now() < until && !line; await sleep(100))
    line = consoleLines.find((l) => l.includes('"event":"replay"'));
  check(Boolean(line), 'the page plays the replay to its end', line ? '' : 'no result in 120 s');
  if (line) {
    const web = JSON.parse(line);
    const wall = (Date.now() - replayStart) / 1000;
    figures.replayFrames = web.frames;
    figures.replayWallSeconds = Number(wall.toFixed(2));
    figures.replayCpuSeconds = web.cpuSeconds;
    figures.replaySpeedVsRealTime = Number((web.frames / 64 / wall).toFixed(1));
    // The same frames of game and drawing, nothing shown: the page's cost against native.
    figures.nativeReplayCpuSeconds = nativeReplay.cpuSeconds;
    if (web.cpuSeconds > 0) figures.frameCostVsNative = Number((web.cpuSeconds / nativeReplay.cpuSeconds).toFixed(2));
    check(web.matched === true && nativeReplay.matched === true, 'the replay matches its recording in the page and natively');
    check(web.score === nativeReplay.score && web.frames === nativeReplay.frames,
          'the same score and frame count as native', `web ${web.score}/${web.frames}, native ${nativeReplay.score}/${nativeReplay.frames}`);
    check(web.frameHash === nativeReplay.frameHash, 'the same hash over every frame as native',
          `web ${web.frameHash}, native ${nativeReplay.frameHash}`);
  }
  check(errors.length === 0, 'no error in the console', errors.slice(0, 5).join(' | '));
  check(outside.length === 0, 'no request outside the page\'s own server', outside.slice(0, 5).join(' '));
} catch (e) {
  check(false, 'the browser session', e.stack || String(e));
} finally {
  browser.kill();
  server.close();
}

// The download, compressed as a server would send it.
let gzipped = 0, brotli = 0, raw = 0;
for (const name of ['brinewatch.html', 'brinewatch.js', 'brinewatch.wasm', 'brinewatch.data']) {
  const bytes = fs.readFileSync(path.join(webDir, name));
  raw += bytes.length;
  gzipped += zlib.gzipSync(bytes, {level: 9}).length;
  brotli += zlib.brotliCompressSync(bytes).length;
}
figures.downloadBytes = raw;
figures.downloadGzipBytes = gzipped;
figures.downloadBrotliBytes = brotli;
figures.load = os.loadavg().map((l) => l.toFixed(2)).join(' ');
console.log('figures ' + JSON.stringify(figures));
if (!option('--out')) fs.rmSync(work, {recursive: true, force: true});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
