// The web build in a real browser: Debian's Chromium, headless, driven over its DevTools protocol
// (through a pipe, no packages needed), the page served by the native score server at /play.
//   node web/test/browser_test.mjs [--web build-web] [--native build] [--out DIR]
// Checks: the server sends the build with its types, caching and compression; the first frame
// comes; after the intro, and after keys through the menus, the canvas holds exactly the native
// headless runner's frame for the same keys; keys play a game in the page, in a session of the
// server, and send its score and replay: the server proves it, ranks it, and it is watched from
// the table's link to the same score; a replay recorded natively outside any session is re-run
// and listed apart, and plays in the page to the same end and the same hash over every frame; the
// page logs no error and asks nothing from anywhere but its own server. Prints its figures and
// ends with "N passed, N failed".
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {buildDirs, launchChromium, option, sleep, startServer} from './cdp.mjs';

const {webDir, nativeDir} = buildDirs();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-browser-'));
const outDir = path.resolve(option('--out', work));
const runner = path.join(nativeDir, 'game', 'brinewatch-headless');

let passed = 0, failed = 0;
const check = (ok, what, detail = '') => {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
};

// ---------------------------------------------------------------- the native reference

// The runner's main menu after the intro, and a short recorded game to play back in the page.
const nativeRun = (dir, script) => {
  fs.mkdirSync(dir, {recursive: true});
  const r = spawnSync(runner, ['--dir', dir, '--data-dir', path.join(nativeDir, 'game'), '--frames', '5', '-e', script],
                      {encoding: 'utf8', timeout: 120000});
  if (r.status !== 0) throw new Error(`${runner} failed (${r.status}): ${r.stderr}`);
  return r.stdout;
};
// Still screens reached by keys: the page must draw them exactly as the runner does.
const screens = [
  {name: 'menu', keys: []},
  {name: 'high scores', keys: ['DOWN', 'DOWN', 'RETURN']},
  {name: 'first help page', keys: ['ESCAPE', 'DOWN', 'RETURN']},
  // Back on the first item, where Return starts a game.
  {name: 'menu again', keys: ['ESCAPE', 'UP', 'UP', 'UP']},
];
{
  let script = 'frame 10 press SPACE; +40 shot ' + path.join(work, 'screen0.png');
  screens.forEach((screen, i) => {
    for (const k of screen.keys) script += `; +10 press ${k}`;
    if (i > 0) script += `; +40 shot ${path.join(work, `screen${i}.png`)}`;
  });
  nativeRun(path.join(work, 'menu'), script);
  screens.forEach((screen, i) => {
    screen.png = 'data:image/png;base64,' + fs.readFileSync(path.join(work, `screen${i}.png`)).toString('base64');
  });
}
// A game long enough to score (20 points on level 1).
nativeRun(path.join(work, 'game'),
          'frame 10 press SPACE; +10 press RETURN; +30 down RCONTROL; +10 down RIGHT; +200 up RIGHT; ' +
          '+10 down LEFT; +300 up LEFT; +10 down UP; +40 up UP; +1200 press ESCAPE; +5 press Y');
const replays = fs.readdirSync(path.join(work, 'game', 'replays')).filter((f) => f.endsWith('.bwr'));
if (replays.length !== 1) throw new Error(`expected one replay, found ${replays.length}`);
const replayFile = path.join(work, 'game', 'replays', replays[0]);
const nativeReplay = JSON.parse(spawnSync(runner, ['--data-dir', path.join(nativeDir, 'game'), '--replay', replayFile,
                                                   '--frame-hash'], {encoding: 'utf8'}).stdout.trim());

// ---------------------------------------------------------------- the page's server

const serverExe = path.join(nativeDir, 'server', 'brinewatch-score-server');
const server = await startServer(serverExe, ['--db', path.join(work, 'scores.sqlite'), '--web-dir', webDir,
                                             '--game-data', path.join(nativeDir, 'game'), '--replay-workers', '1']);
const origin = server.origin;
const request = async (target, init = {}) => {
  const r = await fetch(origin + target, init);
  return {status: r.status, headers: r.headers, body: Buffer.from(await r.arrayBuffer())};
};

// The native replay sent as the game sends a score: version, score message, replay.
const alphabet = 'K7M2QXH9RBV4TZC8WJ3NFD6PGL5YS0EA';
const encode = (message) => {
  let bits = [...Buffer.from(message, 'latin1')].map((b) => b.toString(2).padStart(8, '0')).join('');
  bits = '0'.repeat((5 - bits.length % 5) % 5) + bits;
  let code = '';
  for (let i = 0; i < bits.length; i += 5) code += alphabet[parseInt(bits.slice(i, i + 5), 2)];
  return code;
};
const sendScore = async (name, score, replay) => {
  const version = await request('/cgi/version.pl?version&prg=Brinewatch');
  const cookie = (version.headers.get('set-cookie') || '').split(';')[0];
  const fields = version.body.toString('latin1').split('|');
  let message = `type=0|name=${name}|score=${score}|key=B|p=${fields.length > 5 ? fields[4] : ''}|add=|z=`;
  while (message.length % 5 !== 0) message += '0';
  const sent = await request(`/cgi/version.pl?hs&prg=Brinewatch&inf=${encode(message)}`, {headers: {Cookie: cookie}});
  if (sent.status !== 200) throw new Error(`score refused: ${sent.status} ${sent.body}`);
  const up = await request('/cgi/replay', {method: 'POST', body: replay,
                                           headers: {Cookie: cookie, 'Content-Type': 'application/octet-stream'}});
  if (up.status !== 202) throw new Error(`replay refused: ${up.status} ${up.body}`);
};

// ---------------------------------------------------------------- the browser

const browser = await launchChromium(path.join(work, 'profile'));
const {page, evaluate, waitFor} = browser;

const errors = [], outside = [], consoleLines = [];
browser.listen((m) => {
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
const responses = new Map();  // url -> {status, mimeType, headers}
browser.listen((m) => {
  if (m.method === 'Network.responseReceived') {
    const r = m.params.response;
    const headers = Object.fromEntries(Object.entries(r.headers).map(([k, v]) => [k.toLowerCase(), v]));
    responses.set(r.url, {status: r.status, mimeType: r.mimeType, headers});
  }
});
const browserKeys = {
  SPACE: ['Space', ' ', 32], RETURN: ['Enter', 'Enter', 13], ESCAPE: ['Escape', 'Escape', 27],
  DOWN: ['ArrowDown', 'ArrowDown', 40], UP: ['ArrowUp', 'ArrowUp', 38], Y: ['KeyY', 'y', 89],
};
const consoleResult = async (ms) => {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) {
    const line = consoleLines.find((l) => l.includes('"event":"replay"'));
    if (line) return JSON.parse(line);
  }
  return null;
};
let replayId = null;
try {
  // The native game's replay, sent to the server as the game sends it: stored and re-run. It was
  // recorded before the session it is sent with, so it does not carry that session's seed: the
  // server lists it apart, not proven, with that reason (proving needs a game played in its session).
  await sendScore('Tester', nativeReplay.recorded.score, fs.readFileSync(replayFile));
  let row;
  for (const until = Date.now() + 60000; Date.now() < until; await sleep(200)) {
    row = JSON.parse((await request('/scores.json?proven=0')).body).rows[0];
    if (row && row.proof !== 'pending') break;
  }
  replayId = row ? row.id : null;
  check(row && row.proof === 'not proven' && /seed/.test(row.reason || ''),
        'the native replay made outside its session is re-run and listed apart for its seed', JSON.stringify(row));
  const table = (await request('/cgi/version.pl?prg=Brinewatch&show&type=0&proven=0')).body.toString();
  check(table.includes('href="/play"') && table.includes(`href="/play?replay=${replayId}"`),
        'the table links to the game and to watching the row');

  // The game's page: first frame, the intro skipped, still screens as the native runner drew them.
  const started = Date.now();
  await page('Page.navigate', {url: `${origin}/play`});
  const firstFrame = await waitFor('window.bwFrames > 0 && window.bwFirstFrameMs', 60000);
  check(Boolean(firstFrame), 'the page shows a first frame', firstFrame ? `${Math.round(firstFrame)} ms after navigation` : 'none in 60 s');
  figures.firstFrameMs = Math.round(firstFrame || 0);
  figures.firstFrameWallMs = Date.now() - started;
  await waitFor('window.bwFrames >= 10', 10000);
  await press(...browserKeys.SPACE);
  await sleep(1500);
  for (const screen of screens) {
    for (const k of screen.keys) {
      await press(...browserKeys[k]);
      await sleep(300);
    }
    await sleep(1000);
    const seen = await compareCanvas(screen.png);
    check(seen.differ === 0, `the ${screen.name} in the page is the native runner's, pixel for pixel`,
          `${seen.differ} pixels differ${seen.first ? ', first at ' + seen.first : ''}`);
  }
  await page('Page.captureScreenshot', {format: 'png'}).then(
    (s) => fs.writeFileSync(path.join(outDir, 'web-menu.png'), Buffer.from(s.data, 'base64')));

  // What the server sent: each file with its type, kept for good under its hashed name, gzipped.
  const sent = [...responses.entries()].filter(([url]) => url.startsWith(origin + '/play'));
  const file = (ext) => sent.find(([url]) => new RegExp(`/play/brinewatch\\.[0-9a-f]{16}\\.${ext}$`).test(url));
  const page0 = sent.find(([url]) => url === `${origin}/play`);
  check(page0 && page0[1].headers['cache-control'] === 'no-cache', 'the page is asked for anew each time',
        page0 ? page0[1].headers['cache-control'] : 'not loaded');
  for (const [ext, type] of [['js', 'text/javascript'], ['wasm', 'application/wasm'], ['data', 'application/octet-stream']]) {
    const f = file(ext);
    const h = f ? f[1].headers : {};
    check(f && f[1].mimeType === type && /immutable/.test(h['cache-control']) && h['content-encoding'] === 'gzip',
          `the .${ext} comes as ${type}, gzipped, under its hashed name for good`,
          f ? `${f[0]}: ${f[1].mimeType}, ${h['content-encoding']}, ${h['cache-control']}` : 'not loaded');
  }

  // A whole game played in the page, its score sent and proven by the server. The browser's table
  // is set to rows of -1 first, so that whatever the server's seed gives this short game enters it
  // and the game asks for a name and whether to send; a new player's table starts at 100.
  await evaluate(`(async () => {
    const table = [1, 0, 0, 0];  // windowed, no music, no sound, no player name
    for (let row = 0; row < 10; ++row) table.push(0, 255, 255, 255, 255);
    FS.writeFile('/save/Config.cfg', new Uint8Array(table));
    await new Promise((done, fail) => FS.syncfs(false, (e) => (e ? fail(e) : done())));
  })()`);
  await page('Page.navigate', {url: `${origin}/play`});
  await waitFor('window.bwFrames >= 10', 60000);
  await press(...browserKeys.SPACE);
  await sleep(1500);
  // Keys start a game and play it: frames keep coming and the picture is no longer the menu.
  const menuHash = await canvasHash();
  await press(...keys.enter);
  await sleep(500);
  const before = await evaluate('window.bwFrames');
  const playStart = Date.now();
  await key('keyDown', ...keys.ctrl);
  for (let sweep = 0; sweep < 8; ++sweep) {
    const side = sweep % 2 ? keys.left : keys.right;
    await key('keyDown', ...side);
    await sleep(2000);
    await key('keyUp', ...side);
  }
  await key('keyUp', ...keys.ctrl);
  const frames = (await evaluate('window.bwFrames')) - before;
  const seconds = (Date.now() - playStart) / 1000;
  figures.playFps = Math.round(frames / seconds);
  check(frames > 30 * seconds, 'the game runs at frame rate while keys are held', `${frames} frames in ${seconds.toFixed(1)} s`);
  check((await canvasHash()) !== menuHash, 'the keys left the menu for the game');
  await page('Page.captureScreenshot', {format: 'png'}).then(
    (s) => fs.writeFileSync(path.join(outDir, 'web-game.png'), Buffer.from(s.data, 'base64')));
  // Ended by the player: Escape and Yes; a name for the table, OK, and Yes to sending it.
  for (const [k, wait] of [[browserKeys.ESCAPE, 300], [browserKeys.Y, 1000]]) {
    await press(...k);
    await sleep(wait);
  }
  for (const c of 'Webster') await page('Input.dispatchKeyEvent', {type: 'keyDown', code: `Key${c.toUpperCase()}`, key: c, text: c});
  await sleep(300);
  await press(...browserKeys.RETURN);
  await sleep(500);
  await press(...browserKeys.RETURN);
  // Proven rows are ranked on the default table; pending and not proven ones are listed apart.
  const rowOf = async (query) => JSON.parse((await request('/scores.json' + query)).body).rows
    .find((r) => r.name === 'Webster');
  let proven, apart;
  for (const until = Date.now() + 60000; Date.now() < until; await sleep(200)) {
    proven = await rowOf('');
    apart = proven ? null : await rowOf('?proven=0');
    if (proven || (apart && apart.proof !== 'pending')) break;
  }
  check(proven && proven.proof === 'proven', 'the game played in the page is proven by the server and ranked',
        JSON.stringify(proven || apart || 'no row in 60 s'));
  figures.pageGameScore = proven ? proven.score : null;

  if (proven) {
    // Watched from the table's own link: Space four times for 16x, the bar full and the same
    // score at the end.
    const table = (await request('/cgi/version.pl?prg=Brinewatch&show&type=0')).body.toString();
    const watch = `/play?replay=${proven.id}`;
    check(table.includes(`href="${watch}"`), 'the proven row links to watching it', watch);
    consoleLines.length = 0;
    await page('Page.navigate', {url: origin + watch});
    await waitFor('window.bwFrames > 0', 60000);
    const watchStart = Date.now();
    for (let i = 0; i < 4; ++i) await press(...browserKeys.SPACE);
    await sleep(200);
    await page('Page.captureScreenshot', {format: 'png'}).then(
      (s) => fs.writeFileSync(path.join(outDir, 'web-watch-16x.png'), Buffer.from(s.data, 'base64')));
    const watched = await consoleResult(120000);
    const watchWall = (Date.now() - watchStart) / 1000;
    check(watched && watched.matched && !watched.stopped && watched.score === proven.score,
          'the game watched from the table ends with its score',
          watched ? `watched ${watched.score}, table ${proven.score}` : 'no result in 120 s');
    if (watched) figures.watchSpeedVsRealTime = Number((watched.frames / 64 / watchWall).toFixed(1));
    await sleep(300);
    const bar = await evaluate(`Array.from(document.getElementById('canvas').getContext('2d')
      .getImageData(799, 599, 1, 1).data.slice(0, 3))`);
    check(bar.join() === '243,243,0', 'the progress bar is full at the end', bar.join());
    await page('Page.captureScreenshot', {format: 'png'}).then(
      (s) => fs.writeFileSync(path.join(outDir, 'web-watch.png'), Buffer.from(s.data, 'base64')));
  }

  if (replayId) {
    // The same replay as fast as it goes: the same end and the same frames as native.
    consoleLines.length = 0;
    const replayStart = Date.now();
    await page('Page.navigate',
               {url: `${origin}/play?check-replay=${encodeURIComponent('/cgi/replay?id=' + replayId)}`});
    const web = await consoleResult(120000);
    check(Boolean(web), 'the page plays the replay to its end', web ? '' : 'no result in 120 s');
    if (web) {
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
  }
  check(errors.length === 0, 'no error in the console', errors.slice(0, 5).join(' | '));
  check(outside.length === 0, 'no request outside the page\'s own server', outside.slice(0, 5).join(' '));
} catch (e) {
  check(false, 'the browser session', e.stack || String(e));
} finally {
  await browser.close();
  server.process.kill();
}

// The download as the server sends it to a browser that takes gzip (brotli beside it, for a proxy
// that could).
let gzipped = 0, brotli = 0, raw = 0;
for (const name of ['brinewatch.html', 'brinewatch.js', 'brinewatch.wasm', 'brinewatch.data']) {
  if (!fs.existsSync(path.join(webDir, name))) continue;
  const bytes = fs.readFileSync(path.join(webDir, name));
  const gz = path.join(webDir, name + '.gz');
  raw += bytes.length;
  gzipped += fs.existsSync(gz) ? fs.statSync(gz).size : zlib.gzipSync(bytes, {level: 9}).length;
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
