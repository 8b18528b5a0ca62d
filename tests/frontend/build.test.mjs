// The pages' integrity placeholders, filled from the installed packages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { fillPage, packageFile, parseArgs } from '../../static/build.mjs';

let nodeModules;
const files = {
  'bootstrap/package.json': '{"name":"bootstrap","version":"5.3.2"}',
  'bootstrap/dist/js/bootstrap.bundle.min.js': 'console.log("bootstrap");\n',
  'bootstrap/dist/css/bootstrap.min.css': 'body{margin:0}\n',
  'some_pkg/dist/a_b.js': 'x',
};
const sri = (text) => 'sha384-' + createHash('sha384').update(text).digest('base64');

before(async () => {
  nodeModules = await mkdtemp(path.join(tmpdir(), 'orvi-build-test-'));
  for (const [name, text] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(nodeModules, name)), { recursive: true });
    await writeFile(path.join(nodeModules, name), text);
  }
});
after(() => rm(nodeModules, { recursive: true, force: true }));

const fill = (text) => fillPage(text, { nodeModules, name: 'test.html' });
const BUNDLE = 'https://cdn.jsdelivr.net/npm/bootstrap@5.3.2/dist/js/bootstrap.bundle.min.js';

test('placeholders are replaced by the digests of the installed files', async () => {
  const bundleSri = sri(files['bootstrap/dist/js/bootstrap.bundle.min.js']);
  const cssSri = sri(files['bootstrap/dist/css/bootstrap.min.css']);
  const cases = [
    [`<script src="${BUNDLE}" integrity="__BOOTSTRAP_BUNDLE_SRI__"></script>`,
      `<script src="${BUNDLE}" integrity="${bundleSri}"></script>`],
    ['a="__BOOTSTRAP_BUNDLE_SRI__" b="__BOOTSTRAP_BUNDLE_SRI__"', `a="${bundleSri}" b="${bundleSri}"`],
    ['"__SRI:bootstrap/dist/css/bootstrap.min.css__"', `"${cssSri}"`],
    ['"__SRI:bootstrap/dist/js/bootstrap.bundle.min.js__"', `"${bundleSri}"`],
    ['"__SRI:some_pkg/dist/a_b.js__"', `"${sri('x')}"`],
    ['<p>no placeholder, unchanged: é</p>', '<p>no placeholder, unchanged: é</p>'],
  ];
  for (const [page, want] of cases) assert.equal(await fill(page), want, page);
});

test('the digest has the form browsers check', async () => {
  const out = await fill('__BOOTSTRAP_BUNDLE_SRI__');
  assert.match(out, /^sha384-[A-Za-z0-9+/]{64}$/);
});

test('a placeholder without its file fails the build', async () => {
  await assert.rejects(fill('"__SRI:bootstrap/dist/js/missing.js__"'), /missing\.js/);
  await assert.rejects(fill('"__SRI:../outside.js__"'), /leaves node_modules/);
  assert.throws(() => packageFile('/etc/passwd', nodeModules), /leaves node_modules/);
});

test('a CDN address naming another version than the installed one fails the build', async () => {
  await assert.rejects(
    fill('<script src="https://cdn.jsdelivr.net/npm/bootstrap@5.3.3/dist/js/bootstrap.bundle.min.js" ' +
      'integrity="__BOOTSTRAP_BUNDLE_SRI__"></script>'),
    /bootstrap@5\.3\.3.*bootstrap@5\.3\.2/);
  // Packages that are not installed are not checked.
  const other = '<script src="https://cdn.jsdelivr.net/npm/mermaid@10.9.0/dist/mermaid.min.js"></script>';
  assert.equal(await fill(other), other);
});

test('command line', () => {
  assert.equal(parseArgs(['--outdir', 'x']).outdir, path.resolve('x'));
  assert.equal(parseArgs(['--outdir=/tmp/y']).outdir, '/tmp/y');
  assert.throws(() => parseArgs([]), /usage/);
  assert.throws(() => parseArgs(['--out', 'x']), /unknown argument/);
});
