// The window's security policy as the browser sees it, against the real interface in pellix-testhost.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, request, startTestHost, waitFor } from './harness.mjs';

const sha256 = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

function directive(header, name) {
  for (const part of header.split(';')) {
    const [key, ...sources] = part.trim().split(/\s+/);
    if (key === name) return sources;
  }
  return null;
}

describe('security policy', () => {
  let host;
  let browser;
  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    const stopped = await host?.stop();
    assert.deepEqual(stopped, { code: 0, signal: null });
  });

  test('every delivery of the entry page carries a fresh style nonce, listed in style-src', async () => {
    const nonces = [];
    for (const path of ['/', '/index.html', '/no/such/page']) {
      const res = await request(host, 'GET', path);
      assert.equal(res.status, 200);
      const html = res.body.toString('utf8');
      const policy = res.headers['content-security-policy'];
      assert.ok(policy, 'policy header');
      assert.doesNotMatch(html, /__PELLIX_STYLE_NONCE__/);
      assert.doesNotMatch(html, /http-equiv/i);
      const attributes = [...html.matchAll(/<style nonce="(\d+)">/g)].map((m) => m[1]);
      assert.equal(attributes.length, 1);
      const style = directive(policy, 'style-src');
      assert.deepEqual(style, ["'self'", "'unsafe-inline'", `'nonce-${attributes[0]}'`]);
      nonces.push(attributes[0]);
    }
    assert.equal(new Set(nonces).size, nonces.length, 'nonces repeat: ' + nonces);
    for (const nonce of nonces) assert.ok(BigInt(nonce) < 2n ** 64n);
  });

  test('script-src lists exactly the hashes of the served script files and the inline start-up script', async () => {
    const page = await request(host, 'GET', '/');
    const html = page.body.toString('utf8');
    const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    assert.equal(inline.length, 1);
    const main = /<script type="module" crossorigin src="(\/assets\/index-[\w-]+\.js)"><\/script>/.exec(html);
    assert.ok(main, 'main bundle');
    const bundle = await request(host, 'GET', main[1]);
    assert.equal(bundle.headers['content-type'], 'text/javascript');
    const chunkName = /Markdown-[\w-]+\.js/.exec(bundle.body.toString('utf8'));
    assert.ok(chunkName, 'the bundle names its Markdown chunk');
    const chunk = await request(host, 'GET', '/assets/' + chunkName[0]);
    assert.equal(chunk.status, 200);
    assert.notEqual(chunk.body.toString('utf8'), html, 'the chunk is not the entry page');
    const scripts = directive(page.headers['content-security-policy'], 'script-src');
    assert.deepEqual(scripts, ["'self'", sha256(chunk.body), sha256(bundle.body), sha256(inline[0])]);
  });

  test('the entry page loads under the policy with no violation and talks to the backend', async () => {
    const { page, consoleLines } = await openPage(browser);
    await page.goto(`${host.url}?token=${host.token}`);
    await waitFor(() => consoleLines.includes('pellix-page: shown'), 'the page to show the window');
    // The About text of the Settings window comes from the lazily loaded Markdown chunk.
    await page.waitForFunction(() => document.documentElement.dataset.startup === 'ready');
    await page.click('[data-nav="settings"]');
    await page.click('[data-group="launcher"]');
    await page.click('[data-section="about"]');
    await page.waitForSelector('.markdown strong');
    assert.equal(await page.textContent('.markdown strong'), 'Pellix');
    assert.equal(await page.getAttribute('html', 'data-mode'), 'amoled');
    await waitFor(
      () => consoleLines.some((l) => l.startsWith('pellix-page: answer window_material_capabilities')),
      'the answer of the page\'s command',
    );
    assert.ok(
      consoleLines.includes(
        'pellix-page: answer window_material_capabilities {"platform":"linux","build":0,"supported":["solid"]}',
      ),
      consoleLines.join('\n'),
    );
    // A name that is no command is refused through the page's bridge before any program code runs.
    assert.equal(
      await page.evaluate(() =>
        window.__PELLIX__.invoke('not_a_command').then(
          (value) => 'answer ' + JSON.stringify(value),
          (error) => 'refused ' + JSON.stringify(error),
        ),
      ),
      'refused "Command not_a_command not allowed by ACL"',
    );
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(
      consoleLines.filter((l) => /Content Security Policy|pageerror/i.test(l)),
      [],
    );
    // The inline style with the nonce applied before the style sheet.
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).margin), '0px');
    await page.close();
  });

  test('an injected inline script, event handler or style element is refused; a style attribute applies', async () => {
    const { page, consoleLines } = await openPage(browser);
    await page.goto(`${host.url}?token=${host.token}`);
    await waitFor(() => consoleLines.includes('pellix-page: shown'), 'the page to show the window');
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.__injected = true;';
      document.head.append(script);
      const style = document.createElement('style');
      style.textContent = 'body { outline: 7px solid rgb(1, 2, 3); }';
      document.head.append(style);
      const button = document.createElement('button');
      button.id = 'injected-button';
      button.setAttribute('onclick', 'window.__clicked = true');
      button.setAttribute('style', 'color: rgb(4, 5, 6)');
      document.body.append(button);
    });
    await page.click('#injected-button');
    await waitFor(
      () => page.evaluate(() => window.__violations.length >= 3),
      'three violations',
    );
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.evaluate(() => window.__clicked), undefined);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).outlineWidth), '7px');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('injected-button')).color), 'rgb(4, 5, 6)');
    const violations = await page.evaluate(() => window.__violations);
    assert.ok(violations.includes('script-src-elem inline'), violations.join(', '));
    assert.ok(violations.includes('style-src-elem inline'), violations.join(', '));
    assert.ok(violations.includes('script-src-attr inline'), violations.join(', '));
    const refusals = consoleLines.filter((l) => l.includes('Content Security Policy'));
    assert.ok(refusals.some((l) => l.startsWith('Executing inline script violates') || l.includes('Refused to execute inline script')), refusals.join('\n'));
    assert.ok(refusals.some((l) => l.includes('inline style') || l.includes('Applying inline style')), refusals.join('\n'));
    await page.close();
  });
});
