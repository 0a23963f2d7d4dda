#!/usr/bin/env node
// The web build in headless Chromium, driven over the DevTools protocol on a pipe (no extra packages): the page
// loads from web/serve.py and reaches the menu (its download size and time to menu are printed); a scripted visit
// plays level 0 by autoplay to the results and stores the best score; a second browser on the same profile folder
// still has it. Pictures go to build/web-test/. Usage: node web/browser_test.mjs [build/web]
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
    this.proc = spawn(chromium, [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--no-sandbox', '--no-first-run',
      '--no-default-browser-check', '--autoplay-policy=no-user-gesture-required', '--window-size=540,960',
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', 'about:blank',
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
    return {call, sessionId};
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
    // 1. A player's visit: the page loads and the menu can be pressed.
    let browser = new Browser(profile);
    {
      const {call, sessionId} = await browser.page();
      const seen = collect(browser, sessionId);
      // A phone: touch events, five fingers.
      await call('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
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
      check(isolated === true, 'the page is cross-origin isolated (the ad network gets its thread)');
      const shot = await call('Page.captureScreenshot', {format: 'png'});
      fs.writeFileSync(path.join(outDir, 'menu-live.png'), Buffer.from(shot.data, 'base64'));
      check(!seen.lines.some((l) => l.startsWith('exception')), 'no uncaught exception on the page');
      const fps = await eval_('new Promise(r => { let n = 0; const t0 = performance.now(); (function f() { if (++n < 60) requestAnimationFrame(f); else r(n / (performance.now() - t0) * 1000); })(); })');
      console.log(`animation frames on the menu: ${fps.toFixed(1)} a second`);
      // Taps on the category tabs (Hot, All) as a finger gives them: each click sound starts from its event. The
      // first tap asks for full screen, which moves the canvas, so its place is read before each tap.
      const tabs = [[133 / 540, 258 / 960], [44 / 540, 258 / 960]];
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
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(133 / 540, 1)]});
        await new Promise((r) => setTimeout(r, 60));
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(133 / 540, 1), at(242 / 540, 2)]});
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
        await call('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: box[0] + (44 / 540) * box[2], y: box[1] + (258 / 960) * box[3], id: 1}]});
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
