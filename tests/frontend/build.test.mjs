// The pages' integrity placeholders, filled from the installed packages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';

import { fillPage, inlineShared, inlineName, packageFile, parseArgs } from '../../static/build.mjs';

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

// A page whose script holds an inlined module inside its own function, as
// both pages do.
const INLINING_PAGE = `<script>
  (function () {
    'use strict';
    __INLINE:src/shared-bits.js__
    globalThis.seen = { twice: sharedBits.twice(21), label: sharedBits.LABEL };
  })();
</script>
<script>
  var other = 1;
  __INLINE:src/shared-bits.js__
</script>`;

test('an inlined module is bundled into the page script and keeps its names to itself; a style sheet goes in indented', async () => {
  const root = await mkdtemp(path.join(tmpdir(), 'orvi-inline-test-'));
  try {
    await mkdir(path.join(root, 'src'));
    await writeFile(path.join(root, 'src', 'shared-bits.js'),
      "import { base } from './base.js';\nconst hidden = 2;\n" +
      'export function twice(n) { return n * hidden; }\nexport const LABEL = base + "</script>";\n');
    await writeFile(path.join(root, 'src', 'base.js'), "export const base = 'b:';\n");

    const page = await inlineShared(INLINING_PAGE, { root, name: 'test.html' });
    assert.ok(!page.includes('__INLINE:'), page);
    const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    assert.equal(scripts.length, 2, 'a module text ended a script element early');

    const context = vm.createContext({});
    vm.runInContext(scripts[0], context);
    assert.deepEqual({ ...context.seen }, { twice: 42, label: 'b:</script>' });
    for (const name of ['sharedBits', 'hidden', 'twice', 'base']) {
      assert.equal(vm.runInContext(`typeof ${name}`, context), 'undefined', `${name} leaked into the page`);
    }
    // At a script's top level the statement is the page's own variable.
    vm.runInContext(scripts[1], context);
    assert.equal(vm.runInContext('sharedBits.twice(2)', context), 4);

    await writeFile(path.join(root, 'src', 'rules.css'), 'a {\n  color: red;\n}\n\nb { margin: 0; }\n');
    assert.equal(await inlineShared('<style>\n  __INLINE:src/rules.css__\n</style>', { root }),
      '<style>\n  a {\n    color: red;\n  }\n\n  b { margin: 0; }\n</style>');
    // Markup both pages share goes in the same way.
    await writeFile(path.join(root, 'src', 'part.html'), '<div>\n  <b>x</b>\n</div>\n');
    assert.equal(await inlineShared('<main>\n  __INLINE:src/part.html__\n</main>', { root }),
      '<main>\n  <div>\n    <b>x</b>\n  </div>\n</main>');
  } finally {
    await rm(root, { recursive: true, force: true });
  }
});

test('an inlining placeholder that cannot be filled fails the build', async () => {
  const root = await mkdtemp(path.join(tmpdir(), 'orvi-inline-test-'));
  const inline = (page, bundle) => inlineShared(page, { root, name: 'test.html', bundle });
  try {
    await assert.rejects(inline('__INLINE:src/missing.js__'), /test\.html: cannot inline src\/missing\.js/);
    await assert.rejects(inline('  __INLINE:../outside.js__'), /leaves/);
    await assert.rejects(inline('__INLINE:src/x.js__', async () => 'var x = "<\/SCRIPT>" + `</Script `;'),
      /contains "<\/script"/);
    await mkdir(path.join(root, 'src'));
    await writeFile(path.join(root, 'src', 'x.css'), 'a::after { content: "</STYLE>"; }\n');
    await assert.rejects(inline('__INLINE:src/x.css__'), /contains "<\/style"/);
    // Only a placeholder on a line of its own is one.
    assert.equal(await inline('a = "__INLINE:src/x.js__";'), 'a = "__INLINE:src/x.js__";');
  } finally {
    await rm(root, { recursive: true, force: true });
  }
});

test('the variable of an inlined module is its file name in camel case', () => {
  const cases = [
    ['src/page-controls.js', 'pageControls'],
    ['src/pages/theme.js', 'theme'],
    ['src/a_b-c.mjs', 'aBC'],
  ];
  for (const [relative, want] of cases) assert.equal(inlineName(relative), want, relative);
  assert.throws(() => inlineName('src/2fa.js'), /no variable name/);
});
