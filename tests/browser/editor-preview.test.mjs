// The markdown preview and the theme switch of the element.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, sleep } from './harness.mjs';

const browser = useBrowser();

const DOC = [
  '# Title',
  '',
  'line one',
  'line two',
  '',
  '| a | b |',
  '|---|---|',
  '| 1 | 2 |',
  '',
  '```js',
  'const x = 1;',
  '```',
  '',
  '<iframe src="https://video.test/embed/1" allow="autoplay; fullscreen" allowfullscreen frameborder="0" scrolling="no"></iframe>',
  '',
  '<script>window.__injected = "script";</script>',
  '<img src="x.png" onerror="window.__injected = \'onerror\'">',
  '',
].join('\n');

const previewVisible = (t) => t.page.locator('#editor #preview').isVisible();

test('the preview shows only for markdown files with preview on',
  withHarness(browser, { files: { 'doc.md': '# Doc\n', 'doc.markdown': '# Doc\n', 'main.go': 'package main\n', 'README': '# r\n' } }, async (t) => {
    const cases = [
      // [attributes, visible]
      [{ path: 'doc.md', preview: 'true' }, true],
      [{ path: 'doc.markdown', preview: 'true' }, true],
      [{ path: 'main.go', preview: 'true' }, false],
      [{ path: 'README', preview: 'true' }, false],
      [{ path: 'doc.md' }, false],
      [{ path: 'doc.md', preview: 'false' }, false],
    ];
    const got = [];
    for (const [attrs] of cases) {
      await t.host({ theme: 'light', ...attrs });
      await t.waitForEvent('file-loaded');    // the panes are set as the load ends
      got.push([attrs, await previewVisible(t)]);
    }
    assert.deepEqual(got, cases);

    // Switched on at run time: a Go file stays without, a markdown file shows it at once.
    await t.host({ theme: 'light', path: 'main.go' });
    await t.waitForValue('package main\n');
    await t.el((el) => el.setAttribute('preview', 'true'));    // the panes change in the attribute's turn
    assert.equal(await previewVisible(t), false);
    await t.el((el) => el.setAttribute('path', 'doc.md'));
    await t.waitForValue('# Doc\n');
    await t.page.locator('#editor #preview h1').waitFor();
    await t.el((el) => el.setAttribute('preview', 'false'));
    await t.page.locator('#editor #preview').waitFor({ state: 'hidden' });
    await t.el((el) => { el.preview = true; });
    await t.page.locator('#editor #preview').waitFor({ state: 'visible' });
    assert.equal(await t.page.locator('#editor #preview h1').textContent(), 'Doc');
  }));

test('the preview renders GFM with line breaks, highlights code, keeps iframes and drops scripts',
  withHarness(browser, { files: { 'doc.md': DOC } }, async (t) => {
    await t.host({ path: 'doc.md', preview: 'true', theme: 'light' });
    await t.page.locator('#editor #preview h1').waitFor();
    const r = await t.el((el) => {
      const p = el.shadowRoot.getElementById('preview');
      const iframe = p.querySelector('iframe');
      const code = p.querySelector('pre code');
      return {
        h1: p.querySelector('h1')?.textContent,
        brInParagraph: !!p.querySelector('p br'),
        table: p.querySelectorAll('table td').length,
        codeClasses: code ? [...code.classList].sort() : null,
        highlighted: !!code?.querySelector('[class^="hljs-"]'),
        iframe: iframe && {
          src: iframe.getAttribute('src'),
          allow: iframe.getAttribute('allow'),
          allowfullscreen: iframe.hasAttribute('allowfullscreen'),
        },
        scripts: p.querySelectorAll('script').length,
        onerror: [...p.querySelectorAll('img')].some((i) => i.hasAttribute('onerror')),
      };
    });
    assert.deepEqual(r, {
      h1: 'Title',
      brInParagraph: true,
      table: 2,
      codeClasses: ['hljs', 'language-js'],
      highlighted: true,
      iframe: { src: 'https://video.test/embed/1', allow: 'autoplay; fullscreen', allowfullscreen: true },
      scripts: 0,
      onerror: false,
    });
    await sleep(200);
    assert.equal(await t.page.evaluate(() => window.__injected), undefined);

    // Typing re-renders the preview.
    await t.type('\n## Added later');
    await t.page.locator('#editor #preview h2', { hasText: 'Added later' }).waitFor();
  }));

test('a block without a language shows as text at once and is highlighted afterwards, unchanged by typing',
  withHarness(browser, { files: { 'doc.md': '# Code\n\n```\ndef area(r):\n    return 3.14 * r ** 2\n```\n\nend\n' } }, async (t) => {
    await t.host({ path: 'doc.md', preview: 'true', theme: 'light' });
    const code = t.page.locator('#editor #preview pre > code.hljs');
    // Whichever language detection picks, its spans come.
    await code.locator('[class^="hljs-"]').first().waitFor();
    const highlighted = await code.innerHTML();
    await t.cm((cm) => cm.replaceRange(' and more', { line: 7, ch: 3 }));
    await t.page.locator('#editor #preview', { hasText: 'end and more' }).waitFor();
    assert.equal(await code.innerHTML(), highlighted, 'the block stays highlighted');
  }));

test('a theme switch keeps the unsaved text and the dirty state',
  withHarness(browser, { files: { 'doc.md': '# Saved\n' } }, async (t) => {
    await t.host({ path: 'doc.md', preview: 'true', theme: 'light' });
    await t.waitForValue('# Saved\n');
    await t.type('typed before the switch');
    const typed = '# Saved\ntyped before the switch';
    assert.equal(await t.isDirty(), true);

    await t.el((el) => el.setAttribute('theme', 'dark'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'dracula');
    assert.equal(await t.value(), typed, 'typed text survives the switch');
    assert.equal(await t.isDirty(), true, 'still dirty after the switch');
    assert.deepEqual(t.files.of('POST'), []);

    // The new editor is live: keys, preview and Ctrl+S still work.
    await t.type('!');
    await t.page.locator('#editor #preview', { hasText: 'typed before the switch!' }).waitFor();
    await t.pressSave();
    await t.waitForEvent('file-saved');
    assert.equal(t.files.files.get('doc.md'), `${typed}!`);
    assert.equal(await t.isDirty(), false);

    await t.el((el) => el.setAttribute('theme', 'light'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'eclipse');
    assert.equal(await t.value(), `${typed}!`);
    assert.equal(await t.isDirty(), false, 'a clean element stays clean');
    assert.equal(t.files.of('GET').length, 1, 'the switch does not reload the file');
  }));

test('preview and code colours follow the mode: dark and light',
  withHarness(browser, { files: { 'doc.md': '# T\n\n[link](https://x.test/)\n\n```js\nconst a = 1;\n```\n' } }, async (t) => {
    const colours = async () => {
      await t.page.locator('#editor #preview a').waitFor();
      return t.el((el) => {
        const p = el.shadowRoot.getElementById('preview');
        const cs = (n) => getComputedStyle(n);
        return {
          background: cs(p).backgroundColor,
          text: cs(p).color,
          link: cs(p.querySelector('a')).color,
          pre: cs(p.querySelector('pre')).backgroundColor,
          keyword: cs(p.querySelector('.hljs-keyword')).color,
        };
      });
    };
    await t.host({ path: 'doc.md', preview: 'true', theme: 'dark' });
    const dark = await colours();
    await t.el((el) => el.setAttribute('theme', 'light'));
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('.CodeMirror')?.CodeMirror?.getOption('theme') === 'eclipse');
    const light = await colours();
    assert.deepEqual(
      { background: dark.background, text: dark.text, link: dark.link, pre: dark.pre },
      // Code blocks on a background their styles' comments read on at 4.5:1.
      { background: 'rgb(30, 30, 30)', text: 'rgb(212, 212, 212)', link: 'rgb(108, 182, 255)', pre: 'rgb(38, 38, 38)' });
    assert.deepEqual(
      { background: light.background, text: light.text, link: light.link, pre: light.pre },
      { background: 'rgb(255, 255, 255)', text: 'rgb(51, 51, 51)', link: 'rgb(3, 102, 214)', pre: 'rgb(255, 255, 255)' });
    // github-dark colours keywords #ff7b72, github #d73a49.
    assert.deepEqual([dark.keyword, light.keyword], ['rgb(255, 123, 114)', 'rgb(215, 58, 73)']);
  }));
