// The test host's protocol: commands, events, dialogs, and the refusals that keep other local
// programs and pages out.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { invoke, launchBrowser, openEventStream, openPage, request, startTestHost, waitFor } from './harness.mjs';

describe('pellix-testhost', () => {
  let host;
  before(async () => {
    host = await startTestHost();
  });
  after(async () => {
    const stopped = await host?.stop('SIGINT');
    assert.deepEqual(stopped, { code: 0, signal: null });
  });

  test('prints exactly one line when ready', () => {
    assert.deepEqual(host.stdoutLines, [`pellix-testhost listening ${host.url} token ${host.token}`]);
    assert.match(host.token, /^[0-9a-f]{64}$/);
  });

  test('a command goes to the backend and its reply comes back', async () => {
    assert.deepEqual(await invoke(host, 'window_material_capabilities'), {
      ok: { platform: 'linux', build: 0, supported: ['solid'] },
    });
    assert.deepEqual(await invoke(host, 'window:is_visible'), { ok: false });
    assert.deepEqual(await invoke(host, 'show_main_window'), { ok: null });
    assert.deepEqual(await invoke(host, 'window:is_visible'), { ok: true });
    // A backend error record arrives as the web view would receive it.
    const failed = await invoke(host, 'apply_window_material', { requested: 'neon', theme: 'dark', tint: null, transparency: 0 });
    assert.ok(failed.error !== undefined && failed.ok === undefined, JSON.stringify(failed));
  });

  test('events stream in the order they were sent', async () => {
    const stream = await openEventStream(host);
    try {
      const sizes = [[900, 600], [1000, 700], [1100, 800], [1200, 900]];
      for (const [width, height] of sizes) assert.deepEqual(await invoke(host, 'window:set_size', { width, height }), { ok: null });
      await waitFor(() => stream.events.length >= sizes.length, 'the events');
      assert.deepEqual(
        stream.events,
        sizes.map(([width, height]) => ({ name: 'pellix://resize', payload: { width, height } })),
      );
    } finally {
      stream.close();
    }
  });

  test('the permission check refuses what the window may not call', async () => {
    for (const command of ['not_a_command', 'Show_main_window', 'window:show', 'window:set_title', 'dialog:open']) {
      assert.deepEqual(await invoke(host, command), { error: `Command ${command} not allowed by ACL` }, command);
    }
    assert.deepEqual(await invoke(host, 'opener:open_url', { url: 'mailto:someone@example.org' }), {
      error: 'Not allowed to open url mailto:someone@example.org',
    });
  });

  test('dialog answers are queued as a path, a list of paths or null; anything else is refused', async () => {
    for (const answer of ['/tmp/a.mrpack', ['/tmp/a.jar', '/tmp/b.jar'], null]) {
      const res = await request(host, 'POST', '/dialog', { body: JSON.stringify(answer) });
      assert.equal(res.status, 200, JSON.stringify(answer));
    }
    for (const bad of ['{"path": "/tmp/a"}', '[1, 2]', 'not json', '']) {
      const res = await request(host, 'POST', '/dialog', { body: bad });
      assert.equal(res.status, 400, bad);
    }
  });

  test('requests without the token, with another Host or from a foreign origin are refused', async () => {
    const port = host.port;
    const cases = [
      ['POST', '/invoke/show_main_window', { token: false }, 401],
      ['POST', '/invoke/show_main_window', { token: false, headers: { 'X-Pellix-Token': 'f'.repeat(64) } }, 401],
      ['POST', `/invoke/show_main_window?token=${host.token}`, { token: false }, 401],
      ['GET', '/events', { token: false }, 401],
      ['POST', '/dialog', { token: false, body: null }, 401],
      ['GET', '/', { token: false }, 401],
      ['GET', '/assets/nothing.js', { token: false }, 401],
      ['POST', '/invoke/show_main_window', { headers: { Host: `localhost:${port}` } }, 403],
      ['GET', '/', { headers: { Host: 'pellix.example' } }, 403],
      ['GET', '/events', { headers: { Host: `127.0.0.1:${port + 1}` } }, 403],
      ['POST', '/invoke/show_main_window', { headers: { Origin: 'http://evil.example' } }, 403],
      ['POST', '/invoke/show_main_window', { headers: { Origin: `http://localhost:${port}` } }, 403],
      ['GET', '/', { headers: { Origin: 'null' } }, 403],
    ];
    for (const [method, path, options, status] of cases) {
      const res = await request(host, method, path, { body: {}, ...options });
      assert.equal(res.status, status, `${method} ${path} ${JSON.stringify(options)}`);
    }
    // The own origin is fine, and the event stream also takes the token in its address.
    const own = await request(host, 'POST', '/invoke/window:is_fullscreen', { body: {}, headers: { Origin: `http://127.0.0.1:${port}` } });
    assert.equal(own.status, 200);
    assert.deepEqual(JSON.parse(own.body), { ok: false });
  });

  test('a page from another origin cannot reach the host even with the token', async () => {
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser);
      await page.goto('about:blank');
      const outcome = await page.evaluate(
        async ({ port, token }) => {
          try {
            const res = await fetch(`http://127.0.0.1:${port}/invoke/show_main_window`, {
              method: 'POST',
              headers: { 'X-Pellix-Token': token, 'Content-Type': 'application/json' },
              body: '{}',
            });
            return 'status ' + res.status;
          } catch (error) {
            return 'blocked';
          }
        },
        { port: host.port, token: host.token },
      );
      assert.equal(outcome, 'blocked');
    } finally {
      await browser.close();
    }
  });

  test('the page hears backend events through its EventSource', async () => {
    const browser = await launchBrowser();
    try {
      const { page, consoleLines } = await openPage(browser);
      await page.goto(`${host.url}?token=${host.token}`);
      await waitFor(() => consoleLines.includes('pellix-page: shown'), 'the page to show the window');
      // The page subscribes as it starts; a resize reaches its listener.
      await waitFor(async () => {
        await invoke(host, 'window:set_size', { width: 1280, height: 800 });
        return consoleLines.some((l) => l.startsWith('pellix-page: event pellix://resize'));
      }, 'the resize event in the page');
      assert.ok(consoleLines.includes('pellix-page: event pellix://resize {"height":800,"width":1280}'), consoleLines.join('\n'));
    } finally {
      await browser.close();
    }
  });
});
