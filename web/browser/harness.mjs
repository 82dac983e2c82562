// Shared pieces of the browser tests: a pellix-testhost per test file, plain HTTP requests with full
// control over their headers, and headless Debian Chromium driven by playwright-core.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

import { chromium } from 'playwright-core';

const READY = /^pellix-testhost listening http:\/\/127\.0\.0\.1:(\d+)\/ token ([0-9a-f]+)$/;

// Collects a child's standard error and hands each line of its standard output to `onLine`; resolves
// with the first line that matches `ready`, and fails when the child ends or is silent first.
function awaitReadyLine(child, name, ready, timeout, onLine) {
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    let buffered = '';
    let done = false;
    const timer = setTimeout(() => reject(new Error(`${name} did not start: ${stderr}`)), timeout);
    child.stdout.on('data', (chunk) => {
      buffered += chunk;
      let nl;
      while ((nl = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, nl);
        buffered = buffered.slice(nl + 1);
        onLine(line);
        const match = done ? null : ready.exec(line);
        if (match) {
          done = true;
          clearTimeout(timer);
          resolve({ match, stderr: () => stderr, exited });
        }
      }
    });
    child.on('exit', () => reject(new Error(`${name} ended early: ${stderr}`)));
  });
}

// `args` are added to the command line (for example a mirror's --host-map and --ca-file); `seed`, when
// given, is called with the fresh data folder before the host starts, to put files there. With
// `data`, the host starts on that folder (a restart) and leaves it in place when it stops.
export async function startTestHost({ args = [], seed, data: given } = {}) {
  const binary = process.env.PELLIX_TESTHOST;
  if (!binary) throw new Error('PELLIX_TESTHOST names the pellix-testhost binary');
  const data = given ?? mkdtempSync(join(tmpdir(), 'pellix-testhost-'));
  seed?.(data);
  const child = spawn(binary, ['--data', data, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  const lines = [];
  const { match, stderr, exited } = await awaitReadyLine(child, 'pellix-testhost', READY, 30000, (line) => lines.push(line));
  const ready = { port: Number(match[1]), token: match[2] };
  return {
    ...ready,
    data,
    stdoutLines: lines,
    url: `http://127.0.0.1:${ready.port}/`,
    stderr,
    async stop(signal = 'SIGTERM', { keepData = false } = {}) {
      child.kill(signal);
      const result = await exited;
      if (!given && !keepData) rmSync(data, { recursive: true, force: true });
      return result;
    },
  };
}

// A loopback HTTPS service of the test binary that the environment variable `env` names, started with
// `--ca-out FILE` and `args`. It prints "NAME listening PORT hosts HOST,..." when ready, then takes
// "hold PATH" and "release PATH" lines on its standard input and reports "arrived PATH" lines.
// `hostArgs` point a test host at it; hold(path) makes requests for a path wait until release(path),
// and arrived(path) resolves when one of them has reached the service.
export async function startLoopbackServices({ env, name, args = [], timeout = 30000 }) {
  const binary = process.env[env];
  if (!binary) throw new Error(`${env} names the ${name} binary`);
  const dir = mkdtempSync(join(tmpdir(), `${name}-`));
  const caFile = join(dir, 'ca.pem');
  const child = spawn(binary, ['--ca-out', caFile, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  const arrivals = [];
  const waiting = [];
  const ready = new RegExp(`^${name} listening (\\d+) hosts (\\S+)$`);
  const { match, exited } = await awaitReadyLine(child, name, ready, timeout, (line) => {
    if (!line.startsWith('arrived ')) return;
    arrivals.push(line.slice(8));
    for (const w of waiting.splice(0)) w();
  });
  const listening = { port: Number(match[1]), hosts: match[2].split(',') };
  return {
    ...listening,
    caFile,
    arrivals,
    hostArgs: [...listening.hosts.flatMap((h) => ['--host-map', `${h}=127.0.0.1:${listening.port}`]), '--ca-file', caFile],
    hold: (path) => child.stdin.write(`hold ${path}\n`),
    release: (path) => child.stdin.write(`release ${path}\n`),
    async arrived(path, wait = 30000) {
      const deadline = Date.now() + wait;
      while (!arrivals.includes(path)) {
        if (Date.now() > deadline) throw new Error(`no request for ${path} reached the ${name}`);
        await new Promise((r) => {
          waiting.push(r);
          setTimeout(r, 100);
        });
      }
    },
    async stop() {
      child.stdin.end();
      const result = await exited;
      rmSync(dir, { recursive: true, force: true });
      return result;
    },
  };
}

// The loopback mirror of the game's services (pellix-test-mirror).
export function startMirror() {
  return startLoopbackServices({ env: 'PELLIX_TEST_MIRROR', name: 'pellix-test-mirror', timeout: 60000 });
}

// One HTTP request; `headers` are sent as given (Host included), the token only when asked for.
export function request(host, method, path, { headers = {}, body, token = true } = {}) {
  const all = { Host: `127.0.0.1:${host.port}`, ...headers };
  if (token) all['X-Pellix-Token'] = host.token;
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: host.port, method, path, headers: all, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(typeof body === 'string' ? body : JSON.stringify(body));
    req.end();
  });
}

export async function invoke(host, command, args = {}) {
  const res = await request(host, 'POST', '/invoke/' + encodeURIComponent(command), {
    body: args,
    headers: { 'Content-Type': 'application/json' },
  });
  if (res.status !== 200) throw new Error(`invoke ${command}: HTTP ${res.status} ${res.body}`);
  return JSON.parse(res.body.toString('utf8'));
}

// Opens /events and resolves once the host has subscribed it; `events` fills as they arrive.
export function openEventStream(host) {
  return new Promise((resolve, reject) => {
    const events = [];
    const req = http.request(
      {
        host: '127.0.0.1',
        port: host.port,
        path: '/events',
        headers: { Host: `127.0.0.1:${host.port}`, 'X-Pellix-Token': host.token },
        agent: false,
      },
      (res) => {
        let buffered = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => {
          buffered += chunk;
          let end;
          while ((end = buffered.indexOf('\n\n')) >= 0) {
            const block = buffered.slice(0, end);
            buffered = buffered.slice(end + 2);
            if (block.startsWith(': subscribed')) resolve({ events, close: () => req.destroy() });
            const name = /^event: (.*)$/m.exec(block);
            const data = [...block.matchAll(/^data: (.*)$/gm)].map((m) => m[1]).join('\n');
            if (name) events.push({ name: name[1], payload: JSON.parse(data) });
          }
        });
      },
    );
    req.on('error', reject);
    req.end();
  });
}

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error(`${name} is not on PATH (scripts/setup installs it)`);
}

// Headless Chromium in a fresh profile; the sandbox stays on unless running as root.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'pellix-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A vanilla 1.21.1 instance made through the command with fresh request and task ids; the test fails
// unless it is ready. Answers the instance's record.
export async function createVanillaInstance(host, name) {
  const reply = await invoke(host, 'create_instance', {
    name,
    minecraft: '1.21.1',
    loader: 'vanilla',
    loaderVersion: null,
    requestId: randomUUID(),
    taskId: randomUUID(),
  });
  assert.equal(reply.ok?.status, 'ready', JSON.stringify(reply));
  return reply.ok;
}

// A page that records its console and every policy violation from the first script on.
export async function openPage(browser) {
  const page = await browser.context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push('pageerror: ' + error.message));
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.__violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
    );
  });
  return { page, consoleLines };
}

// The interface on a fresh recording page, once its start-up is done; `init`, when given, runs in
// the page before the interface's own scripts.
export async function openApp(browser, host, init) {
  const opened = await openPage(browser);
  if (init) await opened.page.addInitScript(init);
  await opened.page.goto(`${host.url}?token=${host.token}`);
  await opened.page.waitForFunction(() => document.documentElement.dataset.startup === 'ready', null, { timeout: 20000 });
  return opened;
}

export async function waitFor(predicate, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await predicate()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('timed out waiting for ' + what);
}

// Clicks `button` and answers where the element `moving` stands halfway through the transition of
// its transform that the click starts: its box's centre, `{ x, y }`. The transitions are paused and
// read as soon as the element's style changes, so a slow machine cannot skip past them; null when the
// click starts no such transition within 3 s.
export function centreHalfwayThroughGlide(page, moving, button) {
  return page.evaluate(
    ([moving, button]) => {
      const element = document.querySelector(moving);
      const read = new Promise((resolve) => {
        if (!element) return resolve(null);
        const observer = new MutationObserver(() => {
          const transitions = element.getAnimations().filter((a) => a.transitionProperty === 'transform');
          if (transitions.length === 0) return;
          observer.disconnect();
          const all = element.getAnimations();
          for (const a of all) {
            a.pause();
            a.currentTime = a.effect.getTiming().duration / 2;
          }
          const b = element.getBoundingClientRect();
          for (const a of all) a.finish();
          resolve({ x: (b.left + b.right) / 2, y: (b.top + b.bottom) / 2 });
        });
        observer.observe(element, { attributes: true, attributeFilter: ['style', 'class'] });
        setTimeout(() => {
          observer.disconnect();
          resolve(null);
        }, 3000);
      });
      document.querySelector(button).click();
      return read;
    },
    [moving, button],
  );
}

// Opens the Settings window (unless it is open) at the section `id`, unfolding its group, and answers
// the section's panel.
export async function openSettingsSection(page, id) {
  if (!(await page.locator('dialog.settings-window[open]').count())) {
    await page.click('[data-nav="settings"]');
    await page.waitForSelector('dialog.settings-window[open]');
  }
  const toggle = page.locator(`.settings-group-block:has([data-section="${id}"]) .settings-group-toggle`);
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  await page.click(`[data-section="${id}"]`);
  await page.waitForSelector(`[data-panel="${id}"]`);
  return page.locator(`[data-panel="${id}"]`);
}
