// Fails the build unless dist/ holds exactly what the window's security policy expects: one entry
// page with one inline start-up script and the style-nonce placeholder, one main bundle, one Markdown
// chunk, one style sheet, and no other script file.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const dist = process.argv[2];
if (!dist) {
  console.error('usage: check-dist.mjs <dist>');
  process.exit(2);
}

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [relative(dist, path).split(sep).join('/')];
  });
}

const all = files(dist);
const problems = [];
const scripts = all.filter((f) => /\.(m?js|cjs|jsx|ts|tsx|wasm|map)$/.test(f));
const main = scripts.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f));
const markdown = scripts.filter((f) => /^assets\/Markdown-[\w-]+\.js$/.test(f));
if (main.length !== 1) problems.push(`expected one main bundle, found ${main.length}`);
if (markdown.length !== 1) problems.push(`expected one Markdown chunk, found ${markdown.length}`);
for (const f of scripts) if (!main.includes(f) && !markdown.includes(f)) problems.push(`unexpected script file ${f}`);
const styles = all.filter((f) => f.endsWith('.css'));
if (styles.length !== 1 || !/^assets\/index-[\w-]+\.css$/.test(styles[0] ?? ''))
  problems.push(`expected one style sheet assets/index-<hash>.css, found ${styles.join(', ') || 'none'}`);
const pages = all.filter((f) => f.endsWith('.html'));
if (pages.length !== 1 || pages[0] !== 'index.html') problems.push(`expected only index.html, found ${pages.join(', ')}`);

if (all.includes('index.html')) {
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const tags = [...html.matchAll(/<script\b([^>]*)>/g)].map((m) => m[1]);
  const inline = tags.filter((attributes) => !/\bsrc\s*=/.test(attributes));
  const external = tags.filter((attributes) => /\bsrc\s*=/.test(attributes));
  if (inline.length !== 1) problems.push(`expected one inline script in index.html, found ${inline.length}`);
  if (external.length !== 1 || !/type\s*=\s*"module"/.test(external[0] ?? '') || !external[0].includes(`/${main[0]}`))
    problems.push('index.html must load the main bundle as its one module script');
  if ((html.match(/__PELLIX_STYLE_NONCE__/g) ?? []).length !== 1)
    problems.push('index.html must carry the style-nonce placeholder exactly once');
  if (/http-equiv\s*=\s*"?content-security-policy/i.test(html)) problems.push('index.html must not carry a policy element');
}

if (problems.length > 0) {
  for (const p of problems) console.error('check-dist: ' + p);
  process.exit(1);
}
console.log(`check-dist: ${all.length} files, scripts ${[...markdown, ...main].join(', ')}`);
