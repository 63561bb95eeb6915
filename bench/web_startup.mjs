// Where the page's start-up goes, in headless Chromium, the page served by the native score
// server: each run a new profile (nothing cached) and then a reload (everything cached), the time
// from navigation to each file's arrival, the runtime ready (wasm compiled, data in), main's own
// steps (/play?timing) and the first frame. Prints each run and the medians, with the load.
//   node bench/web_startup.mjs [--web build-web] [--native build] [--runs 5]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {buildDirs, launchChromium, option, startServer} from '../web/test/cdp.mjs';

const {webDir, nativeDir} = buildDirs();
const runs = Number(option('--runs', '5'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-startup-'));
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');

const server = await startServer(path.join(nativeDir, 'server', 'brinewatch-score-server'),
                                 ['--db', path.join(work, 'scores.sqlite'), '--web-dir', webDir, '--replay-workers', '0']);
console.log(`load before: ${load()} on ${os.cpus().length} cores`);

const measure = async (browser, steps) => {
  steps.length = 0;
  await browser.page('Page.navigate', {url: `${server.origin}/play?timing`});
  await browser.waitFor('window.bwFrames > 0', 60000);
  return browser.evaluate(`(() => {
    const at = {};
    for (const r of performance.getEntriesByType('resource')) {
      const m = r.name.match(/brinewatch\\.[0-9a-f]+\\.(js|wasm|data)$/);
      if (m) at[m[1]] = Math.round(r.responseEnd);
    }
    at.runtime = Math.round(window.bwRuntimeMs);
    at.firstFrame = Math.round(window.bwFirstFrameMs);
    at.heapMiB = Math.round(HEAPU8.length / 1048576);
    return at;
  })()`);
};

const all = {cold: [], warm: []};
for (let run = 0; run < runs; ++run) {
  const browser = await launchChromium(path.join(work, `profile${run}`));
  const steps = [];
  browser.listen((m) => {
    if (m.method !== 'Runtime.consoleAPICalled') return;
    const text = m.params.args.map((a) => a.value ?? '').join(' ');
    // The game's --timing lines; its monotonic clock in the page is performance.now().
    const s = text.match(/timing:.*\(\+\s*([\d.]+)\)\s+monotonic ([\d.]+)\s+(.*)$/);
    if (s) steps.push(`${s[3].trim()} ${Math.round(Number(s[1]))} ms, done at ${Math.round(Number(s[2]) * 1000)}`);
  });
  await browser.page('Runtime.enable');
  await browser.page('Page.enable');
  for (const kind of ['cold', 'warm']) {
    const at = await measure(browser, steps);
    all[kind].push(at);
    console.log(`${kind} ${JSON.stringify(at)} main: ${steps.join(', ')}`);
  }
  await browser.close();
}
server.process.kill();

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
};
for (const kind of ['cold', 'warm']) {
  const keys = Object.keys(all[kind][0]);
  const m = Object.fromEntries(keys.map((k) => [k, median(all[kind].map((r) => r[k]))]));
  console.log(`median ${kind} of ${runs} (ms after navigation): ${JSON.stringify(m)}`);
}
console.log(`load after: ${load()}`);
fs.rmSync(work, {recursive: true, force: true});
