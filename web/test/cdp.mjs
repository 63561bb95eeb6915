// Debian's Chromium, headless, driven over its DevTools protocol through a pipe (no packages
// needed), and the native score server serving the page: shared by the browser test and the
// web benches.
import {spawn} from 'node:child_process';
import path from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The word after NAME on the command line, or fallback.
export const option = (name, fallback) => {
  const args = process.argv.slice(2);
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};

// The web and the native build folders, as --web and --native name them.
export const buildDirs = () => ({
  webDir: path.resolve(option('--web', 'build-web')),
  nativeDir: path.resolve(option('--native', 'build')),
});

// The score server on a free port; resolves once it says where it listens.
export const startServer = async (exe, args) => {
  const server = spawn(exe, ['--port', '0', ...args], {stdio: ['ignore', 'pipe', 'pipe']});
  let log = '';
  server.stderr.on('data', (d) => { log += d; });
  const origin = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    server.on('exit', (code) => reject(new Error(`${exe} ended (${code}): ${log}`)));
  });
  return {origin, process: server, log: () => log};
};

// A browser with one page attached. page(method, params) sends to the page's session; listen(fn)
// is told every event of that session.
export const launchChromium = async (profileDir, {chromium = process.env.CHROMIUM || '/usr/bin/chromium'} = {}) => {
  const browser = spawn(chromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--no-default-browser-check', '--mute-audio', '--remote-debugging-pipe',
    `--user-data-dir=${path.resolve(profileDir)}`, '--window-size=1000,700', 'about:blank',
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
  const listen = (fn) => listeners.push((m) => { if (m.sessionId === sessionId) fn(m); });
  const evaluate = async (expression) => {
    const r = await page('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  };
  // The expression's value once it is true, or its last value after ms.
  const waitFor = async (expression, ms) => {
    const until = Date.now() + ms;
    for (;;) {
      const value = await evaluate(expression);
      if (value) return value;
      if (Date.now() > until) return value;
      await sleep(50);
    }
  };
  // Resolves once the browser has gone, so that its profile can be removed.
  const close = () => new Promise((resolve) => {
    if (browser.exitCode !== null || browser.signalCode !== null) return resolve();
    browser.once('exit', resolve);
    browser.kill();
  });
  return {page, listen, evaluate, waitFor, close};
};
