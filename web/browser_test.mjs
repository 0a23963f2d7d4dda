#!/usr/bin/env node
// The web build in headless Chromium, driven over the DevTools protocol on a pipe (no extra packages): the page
// loads from web/serve.py and reaches the menu (its download size and time to menu are printed); a scripted visit
// plays level 0 by autoplay to the results and stores the best score; a second browser on the same profile folder
// still has it; a song is interrupted by the page really hidden (its window minimised) and comes back with one
// app-open ad and the pause panel; the page's mix of a dense song, tapped after its limiter while the bot plays it,
// never reaches full scale (its peaks are printed); a MIDI file chosen through the "My songs" page's file picker
// becomes a song kept across a reload, a big one imported without a long frame. Pictures go to build/web-test/.
// Usage: node web/browser_test.mjs [build/web] (KF_WEB_TEST_ONLY=phone, mix or mysongs runs only that part)
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = path.resolve(process.argv[2] || path.join(repo, 'build/web'));
const outDir = path.join(repo, 'build/web-test');
const chromium = process.env.CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));
let failures = 0;

function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures++;
}

// ---- the static server ----
function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(repo, 'web/serve.py'), '--quiet', '--port', '0', site], {stdio: ['ignore', 'pipe', 'inherit']});
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({server, origin: `http://127.0.0.1:${m[1]}`});
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code})`)));
  });
}

// ---- Chromium over --remote-debugging-pipe: JSON messages ended by a NUL byte, in on fd 3, out on fd 4 ----
class Browser {
  constructor(profile) {
    this.profileDir = profile;
    this.proc = spawn(chromium, [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--no-sandbox', '--no-first-run',
      '--no-default-browser-check', '--autoplay-policy=no-user-gesture-required', '--window-size=540,960',
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      // Offline whatever the machine's network: every name but the page's own server fails at once, so the
      // promotion panel's download ends in its network error within a frame rather than after a lookup's timeout.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', 'about:blank',
    ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.proc.stderr.on('data', () => {});
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.proc.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0;) {
        const msg = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        if (msg.id && this.waiting.has(msg.id)) {
          const {resolve, reject} = this.waiting.get(msg.id);
          this.waiting.delete(msg.id);
          if (msg.error) reject(new Error(`${msg.error.message}`));
          else resolve(msg.result);
        } else if (msg.method) {
          for (const l of this.listeners) l(msg);
        }
      }
    });
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    this.proc.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject}));
  }
  async page() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const call = (method, params) => this.send(method, params, sessionId);
    await call('Runtime.enable');
    await call('Page.enable');
    return {call, sessionId, targetId};
  }
  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 5000))]);
    } catch (e) { /* already gone */ }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
  }
}

// The console of one page: script output lines (JSON), screenshots, and the end of the script.
function collect(browser, sessionId) {
  const seen = {json: [], lines: [], pictures: [], ended: null};
  browser.listeners.push((msg) => {
    if (msg.sessionId !== sessionId) return;
    if (msg.method === 'Runtime.exceptionThrown') {
      seen.lines.push('exception: ' + (msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text));
      return;
    }
    if (msg.method !== 'Runtime.consoleAPICalled') return;
    const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
    const shot = /^keyfall-screenshot (\S+) data:image\/png;base64,(.*)$/s.exec(text);
    if (shot) {
      const file = path.join(outDir, path.basename(shot[1]));
      fs.writeFileSync(file, Buffer.from(shot[2], 'base64'));
      seen.pictures.push(file);
      return;
    }
    seen.lines.push(text);
    const end = /keyfall: script ended with status (\d+)/.exec(text);
    if (end) seen.ended = Number(end[1]);
    if (text.startsWith('{')) {
      try { seen.json.push(JSON.parse(text)); } catch (e) { /* a log line that looks like JSON */ }
    }
  });
  return seen;
}

async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function scripted(browser, origin, script, seconds) {
  const {call, sessionId} = await browser.page();
  const seen = collect(browser, sessionId);
  await call('Page.navigate', {url: `${origin}/index.html?seed=1&platform=android&screen=540x960&script=${script}`});
  await until(`the script ${script}`, seconds, async () => seen.ended !== null);
  return seen;
}

function tail(seen) {
  return seen.lines.filter((l) => !l.startsWith('{')).slice(-15).join('\n  ');
}

// ---- the phone: 390 x 844 CSS px at scale 3, touch, a throttled link, offline after one visit ----

const phone = {width: 390, height: 844, deviceScaleFactor: 3, mobile: true,
               screenOrientation: {type: 'portraitPrimary', angle: 0}};
const sideways = {width: 844, height: 390, deviceScaleFactor: 3, mobile: true,
                  screenOrientation: {type: 'landscapePrimary', angle: 90}};
const MiB = 1048576;

async function phonePage(browser) {
  const page = await browser.page();
  await page.call('Network.enable');
  await page.call('Emulation.setDeviceMetricsOverride', phone);
  await page.call('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
  page.eval = async (expression) => (await page.call('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true})).result.value;
  return page;
}

function descends(pid, ancestor) {
  for (let p = pid, n = 0; p > 1 && n < 10; ++n) {
    if (p === ancestor) return true;
    p = Number(/^\d+ \(.*\) \S (\d+)/s.exec(fs.readFileSync(`/proc/${p}/stat`, 'utf8'))[1]);
  }
  return false;
}

// The renderer processes' resident memory (kB) by pid, from /proc: the browser's descendants started as renderers.
function renderers(browser) {
  const out = {};
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('--type=renderer') || !descends(Number(pid), browser.proc.pid)) continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (rss) out[pid] = Number(rss[1]);
    } catch (e) { /* gone meanwhile */ }
  }
  return out;
}

const menuReady = `(() => { try { return !!(window.Module && Module.calledRun &&
  Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonPlaying'])); } catch (e) { return false; } })()`;

async function phoneFirstVisit(browser, origin) {
  const baseline = await browser.page();   // a blank page's renderer, for the memory figure
  await new Promise((r) => setTimeout(r, 300));
  const blank = renderers(browser);
  const blankKb = Math.max(0, ...Object.values(blank));
  const page = await phonePage(browser);
  const seen = collect(browser, page.sessionId);
  // Bytes as they arrive (compressed, headers included), with the node clock's time of each.
  const arrivals = [];
  browser.listeners.push((msg) => {
    if (msg.sessionId !== page.sessionId) return;
    if (msg.method === 'Network.dataReceived') arrivals.push([Date.now(), msg.params.encodedDataLength]);
    if (msg.method === 'Network.responseReceived') {
      const r = msg.params.response;
      if (/index\.html$|\/$/.test(r.url.split('?')[0])) page.pageHeaders = r.headers;
      arrivals.push([Date.now(), r.encodedDataLength || 0]);
    }
  });
  // 10 Mbit/s down, 5 up, 40 ms of latency.
  await page.call('Network.emulateNetworkConditions', {offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8});
  await page.call('Page.addScriptToEvaluateOnNewDocument', {source: `new PerformanceObserver((l) => { for (const e of l.getEntries())
    if (e.name === 'first-contentful-paint') window.__kfFirstPicture = e.startTime; }).observe({type: 'paint', buffered: true});`});
  const start = Date.now();
  await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&ads=fill=0`});
  try {
    await until('the menu on the phone', 120, () => page.eval(menuReady));
  } catch (e) {
    console.log('  page log:\n  ' + tail(seen));
    throw e;
  }
  const menuAt = Date.now();
  const before = arrivals.filter(([t]) => t <= menuAt).reduce((sum, [, n]) => sum + n, 0);
  const firstPicture = await page.eval('window.__kfFirstPicture');
  const runtimeAt = await page.eval('window.__kfRuntimeAt');
  console.log(`phone, 10 Mbit/s: first picture after ${Math.round(firstPicture)} ms, module running after ${Math.round(runtimeAt)} ms, ` +
              `menu pressable after ${menuAt - start} ms; ${before} bytes (${(before / MiB).toFixed(2)} MiB) transferred before it`);
  check(before <= 4 * MiB, `at most 4 MiB transferred before the menu is usable (${(before / MiB).toFixed(2)} MiB)`);
  check(firstPicture > 0 && firstPicture <= 1000, `the page's first picture within 1 s on 10 Mbit/s (${Math.round(firstPicture)} ms)`);
  const headers = Object.fromEntries(Object.entries(page.pageHeaders || {}).map(([k, v]) => [k.toLowerCase(), v]));
  check(!('cross-origin-opener-policy' in headers) && !('cross-origin-embedder-policy' in headers) &&
        (await page.eval('window.crossOriginIsolated')) === false,
        'the page is served without COOP/COEP and runs without cross-origin isolation');
  const encoding = await page.eval(`fetch('keyfall.wasm', {cache: 'no-store'}).then(() =>
    performance.getEntriesByName(new URL('keyfall.wasm', location.href).href).map(e => [e.encodedBodySize, e.decodedBodySize]).pop())`);
  check(encoding && encoding[0] < encoding[1], `the module comes gzip-encoded (${encoding && encoding[0]} of ${encoding && encoding[1]} bytes)`);
  await page.call('Network.emulateNetworkConditions', {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});

  // Installable, and kept for offline play once the service worker has every file.
  await until('the service worker', 60, () => page.eval('navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller || "ready")'));
  const {installabilityErrors} = await page.call('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, 'Chromium reports no installability errors' +
        (installabilityErrors.length ? ': ' + JSON.stringify(installabilityErrors) : ''));
  const manifest = await page.call('Page.getAppManifest');
  console.log(`manifest: ${manifest.url}, ${manifest.errors.length} error(s)`);

  // Every control a finger can reach has a press area of at least 48 CSS px on its shorter side (or meets a
  // neighbour whose picture is nearer, which takes the presses between them).
  await pressAreaCheck(page, 'the menu');
  fs.mkdirSync(path.join(repo, 'docs/web'), {recursive: true});
  const shot = await page.call('Page.captureScreenshot', {format: 'png'});
  fs.writeFileSync(path.join(repo, 'docs/web/phone-portrait.png'), Buffer.from(shot.data, 'base64'));

  // Sideways: the "turn your phone" picture over the game, which is covered (a song pauses, as at a click into
  // another window: no leaving of the app, so no app-open ad) until upright again.
  await page.call('Emulation.setDeviceMetricsOverride', sideways);
  const turned = await until('the turn-your-phone picture', 10, () => page.eval(
    `!document.getElementById('turn').hidden && Module.ccall('kfweb_uncovered', 'number', [], []) === 0 &&
    Module.ccall('kfweb_has_focus', 'number', [], []) === 1`)).catch(() => false);
  check(turned === true, 'sideways, the "turn your phone" picture covers the game, which is told so (the app is not left)');
  const side = await page.call('Page.captureScreenshot', {format: 'png'});
  fs.writeFileSync(path.join(repo, 'docs/web/phone-landscape.png'), Buffer.from(side.data, 'base64'));
  await page.call('Emulation.setDeviceMetricsOverride', phone);
  const upright = await until('upright again', 10, () => page.eval(
    `document.getElementById('turn').hidden && Module.ccall('kfweb_uncovered', 'number', [], []) === 1`)).catch(() => false);
  check(upright === true, 'upright again, the picture goes and the game is uncovered');
  const safeTop = await page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
    return [r.width, r.height]; })()`);
  console.log(`upright, the game's canvas: ${safeTop.map((v) => v.toFixed(0)).join(' x ')} CSS px of the ${phone.width} x ${phone.height} screen`);
  await page.call('Target.closeTarget', {targetId: page.targetId}).catch(() => {});
  await baseline.call('Runtime.evaluate', {expression: '1'});
  return {blankKb, blank, seen};
}

async function pressAreaCheck(page, where) {
  const report = JSON.parse(await page.eval(`Module.ccall('kfweb_press_report', 'string', [], [])`));
  const small = report.filter((c) => {
    const [up, down, left, right] = c.reach;
    // Probed a CSS px at a time: an area of 48 reaches 23 whole px each way from its centre.
    const short = Math.min(up + down + 2, left + right + 2);
    return short < 48 && c.stoppedBy.every((n) => n === '');
  });
  const sharing = report.filter((c) => c.stoppedBy.some((n) => n !== '')).map((c) => `${c.name} (${c.stoppedBy.join('/')})`);
  console.log(`press areas on ${where}: ${report.length} controls; smallest pictures ` +
              report.map((c) => [c.name, Math.round(Math.min(c.w, c.h))]).sort((a, b) => a[1] - b[1]).slice(0, 6)
                .map(([n, m]) => `${n} ${m} px`).join(', ') + (sharing.length ? `; sharing with a nearer neighbour: ${sharing.join(', ')}` : ''));
  check(report.length > 0 && small.length === 0, `every control on ${where} takes presses over at least 48 CSS px` +
        (small.length ? ': ' + small.map((c) => `${c.name} reach ${c.reach.join('/')}`).join(', ') : ''));
}

// A scripted song on the phone, with its music: the script's game, then whether the menu music played.
async function phoneSong(browser, origin, label) {
  const page = await phonePage(browser);
  const seen = collect(browser, page.sessionId);
  await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&script=tests/level0.txt`});
  await until(`the song script (${label})`, 300, async () => seen.ended !== null);
  check(seen.ended === 0, `${label}: the song script ends with status 0 (got ${seen.ended})` + (seen.ended ? '\n  ' + tail(seen) : ''));
  const stores = seen.json.filter((j) => !('name' in j));
  check(Number.isInteger((stores[stores.length - 1] || {}).KEY_LEVEL_HIGHTSCORE0), `${label}: the song was played to its results`);
  const errors = seen.lines.filter((l) => /keyfall: error:/.test(l));
  check(errors.length === 0, `${label}: no error lines` + (errors.length ? ':\n  ' + errors.slice(0, 5).join('\n  ') : ''));
  return page;
}

async function phoneOffline(browser, origin) {
  const page = await phonePage(browser);
  const seen = collect(browser, page.sessionId);
  await page.call('Network.emulateNetworkConditions', {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&ads=fill=0`});
  const menu = await until('the menu offline', 60, () => page.eval(menuReady)).catch(() => false);
  check(menu === true, 'offline after one visit, a reload reaches the menu' + (menu ? '' : '\n  ' + tail(seen)));
  // The menu music starts with the first touch (the browser allows no sound before it).
  await page.call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: 195, y: 30, id: 1}]});
  await page.call('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  const music = await until('the menu music offline', 20, () => page.eval(`(() => { const m = Module.kfMusic && Module.kfMusic();
    return m && m.playing && m.time > 0.2 ? m : null; })()`)).catch(() => null);
  check(!!music, 'offline, the menu music plays' + (music ? ` (${music.url.replace(/.*\//, '')} at ${music.time.toFixed(1)} s)` :
        ': ' + JSON.stringify(await page.eval('Module.kfMusic && Module.kfMusic()'))));
  await page.call('Target.closeTarget', {targetId: page.targetId}).catch(() => {});
  const song = await phoneSong(browser, origin, 'offline');
  const played = await page.eval('1').catch(() => 1);
  void played;
  await song.call('Network.emulateNetworkConditions', {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  return song;
}

// Upright, the page hands the game the whole screen and its safe area: the canvas covers the 390 x 844 screen less
// nothing, the engine's screen is its drawing buffer, the canvas keeps its 720 units across and grows to the
// screen's height, no control's picture leaves the screen (the menu and the mode choice), and a cut-out's insets
// (?safe=T,R,B,L standing in for env(safe-area-inset-*)) reach the game as its safe area, which puts the top bar
// below them.
async function wholeScreenChecks(browser, origin) {
  const report = (page) => page.eval(`JSON.parse(Module.ccall('kfweb_screen_report', 'string', [], []))`);
  const buffer = [phone.width * phone.deviceScaleFactor, phone.height * phone.deviceScaleFactor];
  const units = [720, 720 * phone.height / phone.width];
  const near = (a, b, d = 0.5) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) <= d);
  for (const insets of [null, [47, 0, 34, 0]]) {
    const label = insets ? `with insets ${insets.join(',')}` : 'without insets';
    const page = await phonePage(browser);
    const seen = collect(browser, page.sessionId);
    await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&ads=fill=0` + (insets ? `&safe=${insets.join(',')}` : '')});
    const menu = await until(`the menu (${label})`, 60, () => page.eval(menuReady)).catch(() => false);
    check(menu === true, `the menu on the phone ${label}` + (menu ? '' : '\n  ' + tail(seen)));
    if (menu !== true) continue;
    const box = await page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height]; })()`);
    check(near(box, [0, 0, phone.width, phone.height]), `${label}, the game's canvas is the whole ${phone.width} x ${phone.height} screen ` +
          `(${box.map((v) => v.toFixed(0)).join(', ')})`);
    const r = await report(page);
    const [t, right, b, l] = (insets || [0, 0, 0, 0]).map((v) => v * phone.deviceScaleFactor);
    const safe = [l, t, buffer[0] - l - right, buffer[1] - t - b];
    console.log(`${label}: the game's screen ${r.screen.join(' x ')}, safe area ${r.safe.join(', ')}, canvas ` +
                `${r.canvas.map((v) => v.toFixed(1)).join(' x ')} units, top bar at ${r.topBar.toFixed(1)}`);
    check(near(r.screen, buffer), `${label}, the game's screen is the canvas's buffer (${r.screen.join(' x ')})`);
    check(near(r.safe, safe, 1), `${label}, the game's safe area is the screen less the insets (${r.safe.join(', ')})`);
    check(near(r.canvas, units, 0.1), `${label}, the canvas keeps 720 units across and grows to ${units[1].toFixed(1)} (${r.canvas.join(' x ')})`);
    const topBar = (units[1] - 1280) / 2 - (insets ? 50 : 0);
    check(Math.abs(r.topBar - topBar) < 0.1, `${label}, the top bar keeps to the top edge` + (insets ? ', below the cut-out' : '') +
          ` (${r.topBar.toFixed(1)}, want ${topBar.toFixed(1)})`);
    check(r.outside.length === 0, `${label}, no control of the menu leaves the screen` + (r.outside.length ? ': ' + r.outside.join(', ') : ''));
    await page.eval(`Module.ccall('kfweb_command', 'number', ['string'], ['click ButtonPlaying'])`);
    const mode = await until(`the mode choice (${label})`, 20, () => page.eval(
      `Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonOriginal']) === 1`)).catch(() => false);
    check(mode === true, `${label}, the mode choice opens`);
    if (mode === true) {
      const m = await report(page);
      check(m.outside.length === 0, `${label}, no control of the mode choice leaves the screen` + (m.outside.length ? ': ' + m.outside.join(', ') : ''));
    }
    await page.call('Target.closeTarget', {targetId: page.targetId}).catch(() => {});
  }
}

// Once the menu is usable, the later screens' pictures are made in the background, in the order the game asked for
// them: the mode choice's first frame (and every one after it) has its pictures, no sheet left out while on its way.
async function laterScreensChecks(browser, origin) {
  const report = (page) => page.eval(`JSON.parse(Module.ccall('kfweb_sheet_report', 'string', [], []))`);
  const page = await phonePage(browser);
  const seen = collect(browser, page.sessionId);
  await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&ads=fill=0`});
  const menu = await until('the menu (later screens)', 60, () => page.eval(menuReady)).catch(() => false);
  check(menu === true, 'the menu for the later screens\' pictures' + (menu ? '' : '\n  ' + tail(seen)));
  if (menu !== true) return;
  const menuAt = Date.now();
  const atMenu = await report(page);
  const warmed = await until('the later screens\' textures', 60, async () => {
    const r = await report(page);
    return r.warm && r.waiting.length === 0 ? r : null;
  }).catch(() => null);
  console.log(`later screens: ${atMenu.waiting.length} sheets waiting when the menu was usable (${atMenu.waiting.join(', ')}); ` +
              (warmed ? `all made ${Date.now() - menuAt} ms later` : `still waiting: ${(await report(page)).waiting.join(', ')}`));
  check(!!warmed, 'the later screens\' pictures are all made in the background after the menu');
  await report(page);   // what the menu left out so far is not the mode choice's
  await page.eval(`Module.ccall('kfweb_command', 'number', ['string'], ['click ButtonPlaying'])`);
  const mode = await until('the mode choice', 20, () => page.eval(
    `Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonOriginal']) === 1`)).catch(() => false);
  const after = await report(page);
  check(mode === true && after.missing.length === 0, 'the mode choice\'s first frame has its pictures' +
        (after.missing.length ? ` (left out: ${after.missing.join(', ')})` : '') + (mode === true ? '' : ' (it did not open)'));
  await page.call('Target.closeTarget', {targetId: page.targetId}).catch(() => {});
}

async function phoneChecks(origin) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'keyfall-phone-profile-'));
  const browser = new Browser(profile);
  try {
    const {blankKb, blank} = await phoneFirstVisit(browser, origin);
    const online = await phoneSong(browser, origin, 'online');
    await online.call('Target.closeTarget', {targetId: online.targetId}).catch(() => {});
    // Offline: the browser's network cut for each page (the service worker answers).
    const song = await phoneOffline(browser, origin);
    const heap = await song.call('Runtime.getHeapUsage');
    // The game's renderer: the largest one started since the blank page's (the service worker has one too).
    const now = renderers(browser);
    const fresh = Object.entries(now).filter(([pid]) => !(pid in blank)).sort((a, b) => b[1] - a[1]);
    const pageKb = fresh.length ? fresh[0][1] : 0;
    const aboveMb = (pageKb - blankKb) / 1024;
    const wasm = await song.call('Runtime.evaluate', {expression: 'HEAPU8.length', returnByValue: true}).then((r) => r.result.value).catch(() => 0);
    console.log(`memory after a session (menu, two songs, offline reload): the game's renderer ${(pageKb / 1024).toFixed(0)} MB resident, ` +
                `${aboveMb.toFixed(0)} MB above a blank page's ${(blankKb / 1024).toFixed(0)} MB (other renderers: ` +
                fresh.slice(1).map(([, kb]) => `${(kb / 1024).toFixed(0)} MB`).join(', ') + `); JavaScript heap ${(heap.usedSize / MiB).toFixed(1)} MiB ` +
                `used of ${(heap.totalSize / MiB).toFixed(1)} MiB; the module's memory ${(wasm / MiB).toFixed(0)} MiB`);
    check(aboveMb <= 200, `the page's renderer at most 200 MB resident above a blank page (${aboveMb.toFixed(0)} MB)`);
    await song.call('Target.closeTarget', {targetId: song.targetId}).catch(() => {});
    await wholeScreenChecks(browser, origin);
    await laterScreensChecks(browser, origin);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

// The page's mix of a dense song through a tap after its limiter: the bot plays the song (unlocked by the store,
// reached from the list by the keyboard) for 10 s; no sample of what the page sends out may be at full scale.
async function denseMixCheck(origin, song = 'Turkish March') {
  const levels = JSON.parse(fs.readFileSync(path.join(repo, 'assets/catalogue.json'), 'utf8')).Level;
  const index = levels.findIndex((l) => l.name === song);
  if (index < 0) throw new Error(`no level "${song}" in assets/catalogue.json`);
  const lines = ['# The dense song for the mix tap, generated by browser_test.mjs.', 'ads fill=0', 'waitfor ButtonPlaying',
                 `store-set KEY_LEVEL${index} 1`, 'click ButtonMenuTop1', 'wait 0.5', 'click ButtonMenuTop0', 'wait 0.5'];
  for (let i = 0; i <= index; ++i) lines.push('key Down tap');
  // The script ends with the bot on: the song then plays on in real time, as the page's own frames come.
  lines.push('key Return tap', 'waitfor ButtonOriginal', 'click ButtonOriginal', 'autoplay on');
  fs.writeFileSync(path.join(site, 'tests/dense-mix.txt'), lines.join('\n') + '\n');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'keyfall-mix-profile-'));
  const browser = new Browser(profile);
  try {
    const {call, sessionId} = await browser.page();
    const seen = collect(browser, sessionId);
    const eval_ = async (expression) => (await call('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true})).result.value;
    await call('Page.navigate', {url: `${origin}/index.html?seed=1&script=tests/dense-mix.txt`});
    await until(`the script ${song}`, 120, async () => seen.ended !== null);
    const playing = await until(`${song} under way`, 30, () => eval_(`(() => { try {
      return Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonPause']) === 1; } catch (e) { return false; } })()`))
      .catch(() => false);
    check(playing === true, `${song} (level ${index + 1}) is played by the bot in the page` + (playing ? '' : '\n  ' + tail(seen)));
    if (playing !== true) return;
    // Past the count-down, into the song's first notes.
    await new Promise((r) => setTimeout(r, 4000));
    await eval_('Module.kfMixTap(true), 1');
    await new Promise((r) => setTimeout(r, 10000));
    const stillPlaying = await eval_(`Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonPause'])`);
    const tap = await eval_('Module.kfMixTap()');
    const db = (v) => (v > 0 ? 20 * Math.log10(v) : -Infinity).toFixed(2);
    const after = tap ? tap.after : {samples: 0, peak: 0, full: 0};
    console.log(`the page's mix of ${song} over 10 s: before its limiter peak ${tap ? tap.before.peak.toFixed(4) : '-'} ` +
                `(${tap ? db(tap.before.peak) : '-'} dBFS, ${tap ? tap.before.full : '-'} samples at full scale); after it ` +
                `${after.samples} samples, peak ${after.peak.toFixed(4)} (${db(after.peak)} dBFS), ${after.full} at full scale; ` +
                `the compressor's deepest reduction ${tap ? tap.reductionDb.toFixed(2) : '-'} dB`);
    check(stillPlaying === 1 && after.samples > 0 && after.peak > 0.05, `the song still under way, the tap on the page's audio graph heard the song (${after.samples} samples)`);
    check(tap && after.full === 0 && after.peak < 1, `no sample of the page's mix at full scale (peak ${after.peak.toFixed(4)})`);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

// ---- the player's own songs ----

// A standard MIDI file of one track: [tick, length, key] notes at 96 ticks a beat, with a tempo and a name.
function midiFile(name, bpm, notes) {
  const vlq = (v) => { const out = [v & 0x7f]; while ((v >>= 7)) out.unshift((v & 0x7f) | 0x80); return out; };
  const events = [];
  for (const [tick, length, key] of notes) {
    events.push([tick, 1, [0x90, key, 80]], [tick + length, 0, [0x80, key, 0]]);
  }
  events.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const us = Math.round(60e6 / bpm);
  const body = [0, 0xff, 0x03, ...vlq(name.length), ...Buffer.from(name, 'latin1'), 0, 0xff, 0x51, 3, (us >> 16) & 255, (us >> 8) & 255, us & 255];
  let now = 0;
  for (const [tick, , bytes] of events) { body.push(...vlq(tick - now), ...bytes); now = tick; }
  body.push(0, 0xff, 0x2f, 0);
  const be = (v, n) => Array.from({length: n}, (_, i) => (v >> (8 * (n - 1 - i))) & 255);
  return Buffer.from([...Buffer.from('MThd'), ...be(6, 4), 0, 0, 0, 1, 0, 96, ...Buffer.from('MTrk'), ...be(body.length, 4), ...body]);
}

// Through the real page on the phone: "My songs", "Add a song" pressed by a finger opens the page's file picker, a
// small MIDI file chosen there is added (the progress line, the new row), played a while by the bot to its results;
// after a reload the song and its stars are still there; a big file is imported in slices without a long frame;
// the song is deleted, its chart and keys with it.
async function mySongsCheck(origin) {
  const small = path.join(outDir, 'Evening Walk.mid');
  const tune = [76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76, 79, 79, 76, 74, 72];
  const notes = [];
  for (let i = 0; i < 48; ++i) notes.push([i * 96, 80, tune[i % 16]], [i * 96, 90, i % 4 < 2 ? 48 : 43]);
  fs.writeFileSync(small, midiFile('Evening Walk', 140, notes));
  const big = path.join(outDir, 'Dense Study.mid');
  const dense = [];
  for (let i = 0; i < 49000; ++i) dense.push([i, 1, 40 + (i % 60)]);
  fs.writeFileSync(big, midiFile('Dense Study', 120, dense));

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'keyfall-mysongs-profile-'));
  const browser = new Browser(profile);
  try {
    let page = await phonePage(browser);
    const seen = collect(browser, page.sessionId);
    const choosers = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId === page.sessionId && msg.method === 'Page.fileChooserOpened') choosers.push(msg.params);
    });
    const open = async () => {
      await page.call('Page.enable');
      await page.call('Page.setInterceptFileChooserDialog', {enabled: true});
      await page.call('Page.navigate', {url: `${origin}/index.html?seed=1&ads=fill=0`});
      await until('the menu', 120, () => page.eval(menuReady));
    };
    const pressable = async (name) => (await page.eval(`Module.ccall('kfweb_pressable', 'number', ['string'], ['${name}'])`)) === 1;
    const command = (line) => page.eval(`Module.ccall('kfweb_command', 'number', ['string'], [${JSON.stringify(line)}])`);
    // A finger's tap at the centre of a control, as the phone sends it.
    const tap = async (name) => {
      const at = await page.eval(`(() => { const c = Module.ccall('kfweb_centre', 'string', ['string'], ['${name}']);
        const r = document.getElementById('canvas').getBoundingClientRect();
        if (!c) return null; const [x, y] = c.split(',').map(Number); return [r.left + x, r.top + y]; })()`);
      if (!at) throw new Error(`${name} is not on the screen`);
      await page.call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: at[0], y: at[1], id: 1}]});
      await new Promise((r) => setTimeout(r, 60));
      await page.call('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      await new Promise((r) => setTimeout(r, 200));
    };
    const shot = async (file) => {
      const picture = await page.call('Page.captureScreenshot', {format: 'png'});
      fs.writeFileSync(path.join(outDir, file), Buffer.from(picture.data, 'base64'));
    };
    const stored = async () => JSON.parse((await page.eval(`localStorage.getItem('keyfall.progress')`)) || '{}');
    const songTexts = () => page.eval(`Object.keys(localStorage).filter((k) => k.startsWith('keyfall.song.'))`);
    // The import line's texts, read every frame while `watch` runs.
    const watch = () => page.eval(`(() => { window.__kfLines = []; window.__kfWatch = true;
      (function look() {
        const from = window.__kfLog.length;
        Module.ccall('kfweb_command', 'number', ['string'], ['dump ImportLine']);
        window.__kfLines.push(...window.__kfLog.slice(from));
        if (window.__kfWatch) requestAnimationFrame(look);
      })(); return 1; })()`);
    const watched = (stop = true) => page.eval(`(window.__kfWatch = window.__kfWatch && !${stop}, window.__kfLines.map((l) => { try {
      const j = JSON.parse(l); return j.active ? (j.children || []).map((c) => c.text || '').join('') : ''; } catch (e) { return ''; } }))`);
    const choose = async (file) => {
      const before = choosers.length;
      await tap('ButtonAddSong');
      const chooser = await until('the page\'s file picker', 10, async () => choosers[before] || null).catch(() => null);
      check(chooser !== null && chooser.mode === 'selectSingle', `"Add a song" pressed by a finger opens the page's file picker (${chooser && chooser.mode})`);
      if (chooser) await page.call('DOM.setFileInputFiles', {files: [file], backendNodeId: chooser.backendNodeId});
      return chooser !== null;
    };

    await page.call('Page.addScriptToEvaluateOnNewDocument', {source: `window.__kfLog = [];
      (function () { const log = console.log; console.log = function () { window.__kfLog.push([].join.call(arguments, ' ')); return log.apply(console, arguments); }; })();`});
    await open();
    await tap('ButtonMySongs');
    check(await until('the My songs page', 10, () => pressable('ButtonAddSong')).catch(() => false), 'the "My songs" page shows "Add a song"');
    await shot('my-songs-empty.png');

    await watch();
    if (!(await choose(small))) return;
    const added = await until('the new song\'s row', 30, () => pressable('ButtonPlayMySong')).catch(() => false);
    await new Promise((r) => setTimeout(r, 300));
    const lines = (await watched()).filter((l) => l);
    check(added === true, 'the chosen file becomes a song: its row is on the page');
    check(lines.some((l) => l.startsWith('Adding Evening Walk.mid')) && lines.some((l) => l.startsWith('Added "Evening Walk"')),
          `the progress line says what it does and how it ended (${[...new Set(lines)].join(' | ')})`);
    await shot('my-songs-added.png');
    await pressAreaCheck(page, 'the My songs page with a song');
    fs.mkdirSync(path.join(repo, 'docs/web'), {recursive: true});
    fs.copyFileSync(path.join(outDir, 'my-songs-added.png'), path.join(repo, 'docs/web/my-songs.png'));
    const keysAdded = await stored();
    const hash = (Object.keys(keysAdded).find((k) => /^KEY_MYSONG_[0-9a-f]{16}$/.test(k)) || '').slice('KEY_MYSONG_'.length);
    check(hash !== '' && (await songTexts()).includes(`keyfall.song.${hash}`), `the song is kept in the page's storage beside the progress (${hash})`);

    await tap('ButtonPlayMySong');
    await until('the mode choice', 10, () => pressable('ButtonOriginal'));
    await tap('ButtonOriginal');
    await command('autoplay on');
    await new Promise((r) => setTimeout(r, 6000));
    await shot('my-song-play.png');
    check(await pressable('ButtonPause'), 'the song is played on the field');
    const results = await until('the results', 90, () => pressable('Home')).catch(() => false);
    check(results === true, 'the bot plays the song to its results');
    await command('autoplay off');
    const stars = (await stored())[`KEY_MYSONG_STAR_${hash}`];
    check(Number.isInteger(stars) && stars > 0, `the results stored the song's stars under its own keys (${stars})`);

    // The next visit: the song and its stars are still there.
    await open();
    await tap('ButtonMySongs');
    const kept = await until('the kept row', 20, () => pressable('ButtonPlayMySong')).catch(() => false);
    const from = seen.json.length;
    await command('dump MySongsList');
    const list = JSON.stringify(seen.json.slice(from));
    check(kept === true && list.includes('Evening Walk') && (await stored())[`KEY_MYSONG_STAR_${hash}`] === stars,
          'after a reload the song is on the page with its stars');

    // A chart damaged in the page's storage: the song can't be played, said on the field, and the game goes on.
    const songKey = `keyfall.song.${hash}`;
    const whole = await page.eval(`localStorage.getItem('${songKey}')`);
    await page.eval(`localStorage.setItem('${songKey}', localStorage.getItem('${songKey}').slice(0, 300)), 1`);
    await tap('ButtonPlayMySong');
    const brokenShown = await until('the broken chart\'s message', 15, async () => {
      if (await pressable('ButtonOriginal')) await tap('ButtonOriginal');
      const at = seen.json.length;
      await command('dump NotiChartBroken');
      return seen.json.slice(at).some((j) => j.name === 'NotiChartBroken' && j.active) || null;
    }).catch(() => false);
    await shot('my-song-damaged.png');
    check(brokenShown === true, 'a chart damaged in the page\'s storage takes the "can\'t be played right now" path');
    await page.eval(`localStorage.setItem('${songKey}', ${JSON.stringify(whole)}), 1`);
    const back = await until('the menu after the message', 30, async () => (await pressable('ButtonMySongsBack')) || (await pressable('ButtonMySongs'))).catch(() => false);
    check(back === true, 'after the message the game is back on the menu');
    if (!(await pressable('ButtonMySongsBack'))) await tap('ButtonMySongs');
    await until('the My songs page again', 10, () => pressable('ButtonAddSong'));

    // A big file in slices: no frame of the engine's over 17 ms while it works.
    await page.eval(`Module.ccall('kfweb_frame_report', 'string', [], [])`);
    await watch();
    if (!(await choose(big))) return;
    const ended = await until('the big file\'s import', 60, async () => {
      const text = (await watched(false)).filter((x) => x);
      return text.find((x) => x.startsWith('Added') || x.startsWith('This') || x.startsWith('The')) ? text : null;
    }).catch(() => null);
    const frames = JSON.parse(await page.eval(`Module.ccall('kfweb_frame_report', 'string', [], [])`));
    await watched();
    console.log(`a file of 49 000 notes imported in the page: ${frames.frames} frames, the longest ${frames.longestMs.toFixed(1)} ms of the engine's work; ` +
                `the line: ${ended ? [...new Set(ended)].slice(-3).join(' | ') : '-'}`);
    check(ended !== null, 'the big file\'s import ends with a line');
    check(frames.frames > 5 && frames.longestMs <= 17, `no frame over 17 ms while a big file is imported (longest ${frames.longestMs.toFixed(1)} ms over ${frames.frames} frames)`);

    // Deleting: the song's chart and keys go, the rest stays.
    await command('click ButtonMySongsBack');
    await tap('ButtonMySongs');
    await until('the rows', 10, () => pressable('ButtonDeleteMySong'));
    await tap('ButtonDeleteMySong');
    await until('the confirmation', 10, () => pressable('ButtonDeleteYes'));
    await tap('ButtonDeleteYes');
    await new Promise((r) => setTimeout(r, 300));
    const left = await stored();
    check(!Object.keys(left).some((k) => k.includes(hash)) && !(await songTexts()).includes(`keyfall.song.${hash}`),
          'deleting the song removes its chart and its keys from the page\'s storage');
    // The damaged chart's own line is the one expected.
    const errors = seen.lines.filter((l) => /keyfall: error:/.test(l) && !/my song .*: its file is damaged/.test(l));
    check(errors.length === 0, 'no other error lines on the My songs visit' + (errors.length ? ':\n  ' + errors.slice(0, 5).join('\n  ') : ''));
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

async function main() {
  if (!chromium) throw new Error('no chromium found (apt-get install chromium)');
  for (const f of ['index.html', 'keyfall.js', 'keyfall.wasm', 'keyfall.data'])
    if (!fs.existsSync(path.join(site, f))) throw new Error(`${site}/${f} is missing: run scripts/web.sh first`);
  fs.mkdirSync(outDir, {recursive: true});
  fs.mkdirSync(path.join(site, 'tests'), {recursive: true});
  for (const f of fs.readdirSync(path.join(repo, 'web/tests'))) fs.copyFileSync(path.join(repo, 'web/tests', f), path.join(site, 'tests', f));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'keyfall-web-profile-'));
  const {server, origin} = await startServer();
  try {
    if (process.env.KF_WEB_TEST_ONLY === 'mix') {
      await denseMixCheck(origin);
      throw new Error('skip');
    }
    if (process.env.KF_WEB_TEST_ONLY === 'mysongs') {
      await mySongsCheck(origin);
      throw new Error('skip');
    }
    if (process.env.KF_WEB_TEST_ONLY === 'phone') {
      await phoneChecks(origin);
      throw new Error('skip');
    }
    // 1. A player's visit: the page loads and the menu can be pressed.
    let browser = new Browser(profile);
    {
      const {call, sessionId} = await browser.page();
      const seen = collect(browser, sessionId);
      // A phone: touch events, five fingers, a screen as upright as the window (full screen stays upright).
      await call('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
      await call('Emulation.setDeviceMetricsOverride', {width: 540, height: 960, deviceScaleFactor: 1, mobile: false,
                                                        screenWidth: 540, screenHeight: 960});
      await call('Page.addScriptToEvaluateOnNewDocument', {source: `(function () {
        var prev = 0;
        window.__kfLongFrames = [];
        function poll(t) {
          if (prev && t - prev > 50 && window.Module && Module.calledRun) window.__kfLongFrames.push([Math.round(prev), Math.round(t - prev)]);
          prev = t;
          try {
            if (window.Module && Module.calledRun && Module._kfweb_pressable &&
                Module.ccall('kfweb_pressable', 'number', ['string'], ['ButtonPlaying'])) {
              window.__kfMenuAt = performance.now();
              return;
            }
          } catch (e) {}
          requestAnimationFrame(poll);
        }
        requestAnimationFrame(poll);
      })();`});
      await call('Page.navigate', {url: `${origin}/index.html?seed=1&platform=android&ads=fill=0`});
      const eval_ = async (expression) => (await call('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true})).result.value;
      let menuAt = null;
      try {
        menuAt = await until('the menu', 90, () => eval_('window.__kfMenuAt'));
      } catch (e) {
        console.log('  page log:\n  ' + tail(seen));
        throw e;
      }
      const isolated = await eval_('window.crossOriginIsolated');
      const sizes = await eval_(`performance.getEntriesByType('resource').filter(e => /keyfall\\.|music/.test(e.name))
        .map(e => [e.name.replace(/.*\\//, ''), e.encodedBodySize, e.responseStatus])`);
      const onDisk = ['keyfall.js', 'keyfall.wasm', 'keyfall.data', 'index.html']
        .map((f) => [f, fs.statSync(path.join(site, f)).size]);
      const total = onDisk.reduce((s, [, n]) => s + n, 0);
      const music = fs.readdirSync(path.join(site, 'assets/music')).map((f) => [f, fs.statSync(path.join(site, 'assets/music', f)).size]);
      const musicTotal = music.reduce((s, [, n]) => s + n, 0);
      console.log('download before the menu (bytes on disk): ' + onDisk.map(([f, n]) => `${f} ${n}`).join(', ') +
                  `; total ${total} (${(total / 1048576).toFixed(2)} MiB); music streamed beside it: ${musicTotal} (${(musicTotal / 1048576).toFixed(2)} MiB)`);
      console.log('fetched by the page: ' + sizes.map(([f, n, st]) => `${f} ${n} (${st})`).join(', '));
      // A media element's fetch is listed once its body is in, which may come after the menu shows.
      const streamed = await until('the menu music', 20, () => eval_(`performance.getEntriesByType('resource')
        .some(e => /assets\\/music\\/BgMain\\.ogg$/.test(e.name) && (e.responseStatus === 200 || e.responseStatus === 206))`)).catch(() => false);
      check(streamed === true, 'the menu music is streamed from beside the page');
      const runtimeAt = await eval_('window.__kfRuntimeAt');
      console.log(`time from page load to a pressable menu: ${Math.round(menuAt)} ms (module running after ${Math.round(runtimeAt)} ms; ` +
                  'headless Chromium, software WebGL)');
      console.log('frames over 50 ms while starting [at, length]: ' + JSON.stringify(await eval_('window.__kfLongFrames')));
      check(isolated === false, 'the page runs without cross-origin isolation (no COOP/COEP needed)');
      const shot = await call('Page.captureScreenshot', {format: 'png'});
      fs.writeFileSync(path.join(outDir, 'menu-live.png'), Buffer.from(shot.data, 'base64'));
      check(!seen.lines.some((l) => l.startsWith('exception')), 'no uncaught exception on the page');
      const fps = await eval_('new Promise(r => { let n = 0; const t0 = performance.now(); (function f() { if (++n < 60) requestAnimationFrame(f); else r(n / (performance.now() - t0) * 1000); })(); })');
      console.log(`animation frames on the menu: ${fps.toFixed(1)} a second`);
      // Taps on the category tabs (Hot, All; the "My songs" button starts their row) as a finger gives them: each
      // click sound starts from its event. The first tap asks for full screen, which moves the canvas, so its place is read before each tap.
      const tabs = [[191 / 540, 258 / 960], [122 / 540, 258 / 960]];
      for (let i = 0; i < 8; ++i) {
        const box = await eval_('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
        const [fx, fy] = tabs[i % 2];
        const point = {x: box[0] + fx * box[2], y: box[1] + fy * box[3], id: 1};
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
        await new Promise((r) => setTimeout(r, 60));
        await call('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await new Promise((r) => setTimeout(r, 400));
      }
      // Two fingers at once on two tabs (Hot, Corvale), released together: each finger keeps its own press, so
      // both tabs click (two sounds); fingers mixed up would click one at most.
      const oneFinger = (await eval_('Module.kfInputToSoundMs.length')) || 0;
      {
        const box = await eval_('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
        const at = (fx, id) => ({x: box[0] + fx * box[2], y: box[1] + (258 / 960) * box[3], id});
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(191 / 540, 1)]});
        await new Promise((r) => setTimeout(r, 60));
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(191 / 540, 1), at(283 / 540, 2)]});
        await new Promise((r) => setTimeout(r, 60));
        await call('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await new Promise((r) => setTimeout(r, 400));
      }
      const twoFingers = ((await eval_('Module.kfInputToSoundMs.length')) || 0) - oneFinger;
      check(twoFingers === 2, `two fingers on two tabs click both (${twoFingers} sounds)`);
      // The keyboard as a desktop player has it: Down puts the list's focus on the first row, Enter plays it (the
      // mode choice opens), Escape backs out of the mode choice to the menu.
      const key = async (k, code, vk) => {
        await call('Input.dispatchKeyEvent', {type: 'keyDown', key: k, code, windowsVirtualKeyCode: vk});
        await new Promise((r) => setTimeout(r, 50));
        await call('Input.dispatchKeyEvent', {type: 'keyUp', key: k, code, windowsVirtualKeyCode: vk});
        await new Promise((r) => setTimeout(r, 150));
      };
      const pressable = (name) => eval_(`Module.ccall('kfweb_pressable', 'number', ['string'], ['${name}'])`);
      {
        // Back to the All tab (the two fingers left Corvale's page on, whose first song is locked).
        const box = await eval_('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: box[0] + (122 / 540) * box[2], y: box[1] + (258 / 960) * box[3], id: 1}]});
        await new Promise((r) => setTimeout(r, 60));
        await call('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await new Promise((r) => setTimeout(r, 400));
      }
      await key('ArrowDown', 'ArrowDown', 40);
      await key('Enter', 'Enter', 13);
      const modeByKeys = await until('the mode choice by the keyboard', 10, async () => (await pressable('ButtonOriginal')) || null).catch(() => false);
      check(modeByKeys === 1, 'Down and Enter on the menu play the focused row: the mode choice opens');
      await key('Escape', 'Escape', 27);
      const menuByKeys = await until('the menu after Escape', 10, async () => (await pressable('ButtonPlaying')) || null).catch(() => false);
      check(menuByKeys === 1, 'Escape backs out of the mode choice to the menu');
      // Shift+Tab from nothing focused comes to the last button on screen, the settings tab; Enter opens its page,
      // Escape goes back to the songs.
      {
        const shift = (type) => call('Input.dispatchKeyEvent', {type, key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16, modifiers: 8});
        await shift('keyDown');
        await new Promise((r) => setTimeout(r, 50));
        await call('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9, modifiers: 8});
        await new Promise((r) => setTimeout(r, 50));
        await call('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9, modifiers: 8});
        await new Promise((r) => setTimeout(r, 100));
        await shift('keyUp');
        await new Promise((r) => setTimeout(r, 150));
      }
      await key('Enter', 'Enter', 13);
      const settingsByKeys = await until('the settings page by Shift+Tab and Enter', 10, async () => (await pressable('Button_Music')) || null).catch(() => false);
      check(settingsByKeys === 1, 'Shift+Tab and Enter open the settings page');
      await key('Escape', 'Escape', 27);
      const songsAgain = await until('the songs after Escape', 10, async () => (await pressable('ButtonPlaying')) || null).catch(() => false);
      check(songsAgain === 1, 'Escape goes back from the settings page to the songs');
      const delays = (await eval_('Module.kfInputToSoundMs.slice()')) || [];
      const audio = await eval_('(() => { try { return Module.ccall("kfweb_audio_state_text", "string", [], []); } catch (e) { return String(e); } })()');
      check(delays.length > 0, `taps on the menu start sounds in the page (${delays.length} sounds from 8 taps and a two-finger press; audio ${audio})`);
      if (delays.length) {
        const sorted = delays.slice().sort((a, b) => a - b);
        console.log(`input event to sound start: median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, ` +
                    `max ${sorted[sorted.length - 1].toFixed(1)} ms over ${sorted.length} sounds (the audio output's latency comes on top)`);
      }
      // The phone takes the drawing context away and gives it back: the menu is drawn as before, its textures made
      // anew. Compared on a grid of 24 x 40 points of the canvas, read right after the game's own frame.
      const grid = `new Promise((done) => requestAnimationFrame(() => {
        const c = document.getElementById('canvas'), gl = c.getContext('webgl'), px = new Uint8Array(4), out = [];
        for (let j = 0; j < 40; ++j) for (let i = 0; i < 24; ++i) {
          gl.readPixels(Math.floor((i + 0.5) * c.width / 24), Math.floor((j + 0.5) * c.height / 40), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
          out.push(px[0], px[1], px[2]);
        }
        done(out);
      }))`;
      const beforeLoss = await eval_(grid);
      await eval_(`(() => { const gl = document.getElementById('canvas').getContext('webgl');
        window.__kfLoser = gl.getExtension('WEBGL_lose_context'); window.__kfLoser.loseContext(); return 1; })()`);
      await new Promise((r) => setTimeout(r, 300));
      await eval_('window.__kfLoser.restoreContext(), 1');
      await new Promise((r) => setTimeout(r, 700));
      const afterLoss = await eval_(grid);
      const differ = beforeLoss.reduce((sum, v, i) => sum + Math.abs(v - afterLoss[i]), 0) / beforeLoss.length;
      const lit = afterLoss.filter((v) => v > 16).length / afterLoss.length;
      check(lit > 0.5 && differ < 12, `the menu is drawn as before after the context is lost and restored ` +
            `(mean difference ${differ.toFixed(1)} of 255, ${Math.round(lit * 100)}% of samples lit)`);
      const errors = seen.lines.filter((l) => /^keyfall: error:/.test(l));
      check(errors.length === 0, 'no error lines while loading' + (errors.length ? ':\n  ' + errors.join('\n  ') : ''));
    }

    // 2. A scripted visit: level 0 by autoplay to the results; the best score is stored.
    const game = await scripted(browser, origin, 'tests/level0.txt', 300);
    check(game.ended === 0, `the game script ends with status 0 (got ${game.ended})` + (game.ended ? '\n  ' + tail(game) : ''));
    const stores = game.json.filter((j) => !('name' in j));
    const before = stores[0] || {};
    const after = stores[stores.length - 1] || {};
    const best = after.KEY_LEVEL_HIGHTSCORE0;
    check(stores.length === 2 && !before.KEY_LEVEL_HIGHTSCORE0, 'no best score for level 0 before the game');
    check(Number.isInteger(best) && best > 0, `the results stored a best score for level 0 (${best})`);
    for (const f of ['menu.png', 'game.png', 'results.png'])
      check(game.pictures.some((p) => p.endsWith(f)), `a picture of ${f.replace('.png', '')} saved in build/web-test/`);
    await browser.close();

    // 3. A new browser on the same profile folder: the menu still shows it.
    browser = new Browser(profile);
    const again = await scripted(browser, origin, 'tests/reload.txt', 120);
    check(again.ended === 0, `the reload script ends with status 0 (got ${again.ended})` + (again.ended ? '\n  ' + tail(again) : ''));
    const stored = again.json.find((j) => !('name' in j)) || {};
    check(stored.KEY_LEVEL_HIGHTSCORE0 === best, `after a reload the store still holds the best score (${stored.KEY_LEVEL_HIGHTSCORE0})`);
    const label = again.json.find((j) => j.name === 'txtBestScorePL');
    check(label && String(label.text).includes(String(best)), `the menu's last-played panel shows it (${label && label.text})`);
    const fetches = again.json.filter((j) => Array.isArray(j.fetches)).flatMap((j) => j.fetches);
    console.log('promotion downloads: ' + JSON.stringify(fetches.map((f) => [f.url, f.result, f.error])));
    check(fetches.length > 0 && fetches.every((f) => f.url.startsWith('https://') && f.result !== 'abandoned' && f.end >= f.t),
          'the promotion panel\'s downloads end and are reported through the page\'s fetch');
    await browser.close();

    // 4. A song interrupted: the page really hidden (its window minimised) for 3 s mid-song. The return brings one
    // app-open ad, and once it is closed the pause panel, with the field where it stood; Resume goes on with it.
    browser = new Browser(profile);
    {
      const {call, sessionId, targetId} = await browser.page();
      const seen = collect(browser, sessionId);
      await call('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
      await call('Page.addScriptToEvaluateOnNewDocument', {source: `window.__kfVisibility = [];
        document.addEventListener('visibilitychange', function () { window.__kfVisibility.push(document.visibilityState); });`});
      await call('Page.navigate', {url: `${origin}/index.html?seed=1&platform=android&ads=fill=1,latency=0.05`});
      const eval_ = async (expression) => (await call('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true})).result.value;
      const ready = () => eval_('!!(window.Module && Module.calledRun && Module._kfweb_command)');
      const command = (line) => eval_(`Module.ccall('kfweb_command', 'number', ['string'], [${JSON.stringify(line)}])`);
      const pressable = async (name) => (await eval_(`Module.ccall('kfweb_pressable', 'number', ['string'], ['${name}'])`)) === 1;
      // The console line a command printed (its answer comes after the line on the same pipe).
      const printed = async (line, pick) => {
        const from = seen.json.length;
        await command(line);
        return seen.json.slice(from).find(pick);
      };
      const fieldY = async () => (await printed('dump SpawnNode', (j) => j.name === 'SpawnNode'))?.position?.[1];
      const appOpenShown = async () => ((await printed('log', (j) => Array.isArray(j.ads)))?.ads || [])
        .filter((e) => e.event === 'shown' && e.format === 'app_open').length;
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      try {
        await until('the game module', 90, ready);
        // The start-up's own app-open ad may be up over the menu.
        await until('the menu or its ad', 60, async () => (await pressable('ButtonPlaying')) || (await pressable('AdClose')));
        if (await pressable('AdClose')) await command('click AdClose');
        await until('the menu', 10, () => pressable('ButtonPlaying'));
        await command('click ButtonPlaying');
        await until('the mode choice', 10, () => pressable('ButtonOriginal'));
        await command('click ButtonOriginal');
        await command('autoplay on');
        await sleep(5000);
        check(await pressable('ButtonPause'), 'a song is being played (its pause button shows)');
        await appOpenShown();   // what the network did so far is left behind
        const {windowId} = await browser.send('Browser.getWindowForTarget', {targetId});
        await browser.send('Browser.setWindowBounds', {windowId, bounds: {windowState: 'minimized'}});
        // A desktop browser also tells of the window's blur and focus around one hiding: the same leaving and return.
        await sleep(100);
        await eval_('window.dispatchEvent(new Event("blur")), 1');
        await sleep(2900);
        const hidden = await eval_('document.visibilityState');
        const yAway = await fieldY();
        await browser.send('Browser.setWindowBounds', {windowId, bounds: {windowState: 'normal'}});
        await until('the page shown again', 5, async () => (await eval_('document.visibilityState')) === 'visible');
        await eval_('window.dispatchEvent(new Event("focus")), 1');
        const adUp = await until('the app-open ad of the return', 10, () => pressable('AdClose')).catch(() => false);
        const seenStates = await eval_('window.__kfVisibility.join(",")');
        check(hidden === 'hidden' && /hidden,visible/.test(seenStates),
              `the page was hidden for 3 s and its visibilitychange fired (${hidden}; ${seenStates})`);
        check(adUp === true, 'the return brings an app-open ad');
        const yUnderAd = await fieldY();
        const shot = await call('Page.captureScreenshot', {format: 'png'});
        fs.writeFileSync(path.join(outDir, 'return-ad-live.png'), Buffer.from(shot.data, 'base64'));
        await command('click AdClose');
        const panel = await until('the pause panel', 5, () => pressable('ButtonResume')).catch(() => false);
        check(panel === true, 'after the ad\'s close the pause panel is up');
        await sleep(1500);
        check(!(await pressable('AdClose')), 'no second ad follows the first one\'s close');
        const ads = await appOpenShown();
        check(ads === 1, `one return, one app-open ad (${ads})`);
        const yPanel = await fieldY();
        check(typeof yAway === 'number' && yUnderAd === yAway && yPanel === yAway,
              `the field stands where it stood when the page was hidden (${yAway}, under the ad ${yUnderAd}, under the panel ${yPanel})`);
        const panelShot = await call('Page.captureScreenshot', {format: 'png'});
        fs.writeFileSync(path.join(outDir, 'pause-live.png'), Buffer.from(panelShot.data, 'base64'));
        await command('click ButtonResume');
        await sleep(2500);
        const yAfter = await fieldY();
        check(typeof yAfter === 'number' && yAfter < yAway, `after Resume and its count the song goes on (${yAfter})`);
      } catch (e) {
        console.log('  page log:\n  ' + tail(seen));
        throw e;
      }
    }
    await browser.close();
    // 5. The phone: installable, offline, light, made for fingers.
    await phoneChecks(origin);
    // 6. The mix of a dense song stays under full scale.
    await denseMixCheck(origin);
    // 7. The player's own songs.
    await mySongsCheck(origin);
  } catch (e) {
    if (e.message !== 'skip') throw e;
  } finally {
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  console.log(failures ? `web test: ${failures} check(s) failed` : 'web test: every check passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error('web test: ' + e.message);
  process.exit(1);
});
