// The preview of the CDN element: markdown with highlighted code and diagrams,
// sanitised HTML, highlighted code listings; screenshots in both themes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, SCREENSHOT_DIR } from './harness.mjs';

const browser = useBrowser();
const SCRIPT = '/editor-component.min.js';

const MD = [
  '# Preview',
  '',
  'first line',
  'second line',
  '',
  '```python',
  'def f(x):',
  '    return x + 1',
  '```',
  '',
  '```js',
  'const a = [1, 2];',
  '```',
  '',
  '```nosuchlanguage',
  'SELECT id FROM t WHERE x = 1;',
  '```',
  '',
  '    int main(void) { return 0; }',
  '',
  '```MERMAID',
  'graph TD; A-->B;',
  '```',
  '',
].join('\n');

const DIAGRAMS = [
  '# Diagrams',
  '',
  '```mermaid',
  'graph TD',
  '  A[Start] --> B{Choice}',
  '  B -->|yes| C[Done]',
  '```',
  '',
  '```mermaid',
  'sequenceDiagram',
  '  Alice->>Bob: Hello',
  '```',
  '',
  '```mermaid',
  'this is not a diagram at all ->->',
  '```',
  '',
  'after the diagrams',
  '',
].join('\n');

const HTML = '<h2 id="t">Hello</h2><p onclick="window.__injected = 1">text</p>'
  + '<script>window.__injected = 2;</script><img src="x.png" onerror="window.__injected = 3">';

const SQL = 'SELECT name, count(*) FROM users WHERE age > 21 GROUP BY name;\n';
const UNKNOWN = 'def greet(name):\n    print("hi " + name)\n';

const waitPreview = (t, sel, timeout = 10000) => t.page.locator(`#editor #preview ${sel}`).first().waitFor({ timeout });

test('markdown: fenced languages highlighted in that language, others by detection, mermaid only in lower case',
  withHarness(browser, { script: SCRIPT, files: { 'doc.md': MD } }, async (t) => {
    await t.host({ path: 'doc.md', theme: 'light' });
    await waitPreview(t, 'h1');
    const r = await t.el((el) => {
      const p = el.shadowRoot.getElementById('preview');
      const blocks = [...p.querySelectorAll('pre > code')].map((c) => {
        const src = c.textContent;
        const lang = [...c.classList].find((k) => k.startsWith('language-'))?.slice(9) ?? null;
        const known = lang && window.hljs.getLanguage(lang);
        const html = known ? window.hljs.highlight(src, { language: lang }).value : window.hljs.highlightAuto(src).value;
        const expected = document.createElement('code');
        expected.innerHTML = html;                    // serialised like the pane's markup
        return { classes: c.className.trim(), matches: c.innerHTML === expected.innerHTML };
      });
      return {
        blocks,
        br: !!p.querySelector('p br'),
        mermaidDivs: p.querySelectorAll('.mermaid').length,
        svgs: p.querySelectorAll('svg').length,
      };
    });
    assert.deepEqual(r.blocks, [
      { classes: 'hljs language-python', matches: true },
      { classes: 'hljs language-js', matches: true },
      { classes: 'hljs language-nosuchlanguage', matches: true },
      { classes: 'hljs', matches: true },                     // indented: detection only
      { classes: 'hljs language-MERMAID', matches: true },   // no such language: detection
    ]);
    assert.equal(r.br, true, 'a single line break shows as <br>');
    assert.equal(r.mermaidDivs, 0);
    assert.equal(r.svgs, 0);
    const styles = await t.el((el) => {
      const c = el.shadowRoot.querySelector('#preview pre > code.hljs');
      const s = getComputedStyle(c);
      return { display: s.display, background: s.backgroundColor, padding: s.padding, lineHeight: s.lineHeight };
    });
    assert.deepEqual(styles, { display: 'block', background: 'rgb(246, 248, 250)', padding: '16px', lineHeight: '21px' });

    // The preview follows every change.
    await t.cm((cm) => cm.setValue('## Changed\n'));
    await waitPreview(t, 'h2');
    assert.equal(await t.page.locator('#editor #preview h1').count(), 0);
  }));

test('diagrams render one by one, numbered from 0; a broken one shows its error in place',
  withHarness(browser, { script: SCRIPT, files: { 'd.md': DIAGRAMS } }, async (t) => {
    await t.host({ path: 'd.md', theme: 'light' });
    await waitPreview(t, 'pre.mermaid-error', 15000);
    const r = await t.el((el) => {
      const p = el.shadowRoot.getElementById('preview');
      return {
        cells: [...p.querySelectorAll('.mermaid')].map((m) => {
          const svg = m.querySelector(':scope > svg');
          const err = m.querySelector('pre.mermaid-error');
          return svg ? { svg: svg.id } : err ? { error: err.textContent } : { other: m.innerHTML.slice(0, 80) };
        }),
        after: p.textContent.includes('after the diagrams'),
        errorColour: getComputedStyle(p.querySelector('pre.mermaid-error')).color,
      };
    });
    assert.equal(r.cells.length, 3, JSON.stringify(r.cells));
    const [a, b, c] = r.cells;
    assert.match(a.svg ?? '', /^mermaid-\d+-0$/);
    assert.match(b.svg ?? '', /^mermaid-\d+-1$/);
    assert.ok(Number(a.svg.split('-')[1]) <= Number(b.svg.split('-')[1]), 'rendered in document order');
    assert.match(c.error ?? '', /^Mermaid error: ./);
    assert.equal(r.after, true);
    assert.equal(r.errorColour, 'rgb(220, 53, 69)');
    await t.el((el) => el.shadowRoot.querySelector('#preview pre.mermaid-error').scrollIntoView());
    await t.page.screenshot({ path: `${SCREENSHOT_DIR}/cdn-editor-diagram-error-page.png`, fullPage: true });
    // mermaid leaves no stray render containers in the page.
    assert.equal(await t.page.evaluate(() => document.body.querySelectorAll(':scope > [id^="dmermaid-"]').length), 0);
  }));

test('an HTML file previews sanitised, without its script',
  withHarness(browser, { script: SCRIPT, files: { 'p.html': HTML, 'p.htm': HTML } }, async (t) => {
    for (const path of ['p.html', 'p.htm']) {
      await t.host({ path, theme: 'light', preview: 'true' });
      await waitPreview(t, 'h2');
      const r = await t.el((el) => {
        const p = el.shadowRoot.getElementById('preview');
        return {
          h2: p.querySelector('h2')?.textContent,
          script: p.querySelectorAll('script').length,
          handlers: [...p.querySelectorAll('*')].some((e) => [...e.attributes].some((a) => a.name.startsWith('on'))),
          injected: window.__injected ?? null,
        };
      });
      assert.deepEqual(r, { h2: 'Hello', script: 0, handlers: false, injected: null }, path);
    }
  }));

test('code listings: the language by extension, or detection for an unknown one',
  withHarness(browser, { script: SCRIPT, files: { 'q.sql': SQL, 'g.zzq': UNKNOWN, 'x.yml': 'a: 1\n', 'w.v': 'package main\n\nfunc main() { var n = 1 }\n' } }, async (t) => {
    const cases = [
      // [path, highlight.js language or null for automatic detection]
      ['q.sql', 'sql'],
      ['x.yml', 'yaml'],
      ['w.v', 'go'],
      ['g.zzq', null],
    ];
    const got = [];
    for (const [path] of cases) {
      await t.host({ path, theme: 'light', preview: 'true' });
      await t.waitForValue(t.files.files.get(path));
      await waitPreview(t, 'pre > code.hljs');
      got.push([path, await t.el((el, want) => {
        const code = el.shadowRoot.querySelector('#preview pre > code.hljs');
        const src = code.textContent;
        const same = (html) => { const e = document.createElement('code'); e.innerHTML = html; return e.innerHTML === code.innerHTML; };
        if (want && same(window.hljs.highlight(src, { language: want }).value)) return want;
        return same(window.hljs.highlightAuto(src).value) ? null : `unexpected: ${code.innerHTML.slice(0, 60)}`;
      }, cases.find((c) => c[0] === path)[1])]);
    }
    assert.deepEqual(got, cases);
  }));

test('screenshots: markdown with code and a diagram, light and dark',
  withHarness(browser, { script: SCRIPT, files: { 'shot.md': MD.replace('```MERMAID', '```mermaid') + '\n> a quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n' } }, async (t) => {
    for (const theme of ['light', 'dark']) {
      await t.host({ path: 'shot.md', theme });
      await waitPreview(t, '.mermaid svg', 15000);
      await t.cm((cm) => cm.setCursor({ line: 2, ch: 3 }));
      await t.el((el) => el.shadowRoot.querySelector('#preview .mermaid').scrollIntoView({ block: 'center' }));
      const bg = await t.el((el) => getComputedStyle(el.shadowRoot.getElementById('preview')).backgroundColor);
      assert.equal(bg, theme === 'dark' ? 'rgb(33, 37, 41)' : 'rgb(255, 255, 255)');
      await t.screenshot(`cdn-editor-preview-${theme}`);
    }
    // The open menus, for a look at their colours and placement.
    const box = await t.editorEl.boundingBox();
    await t.page.mouse.click(box.x + box.width / 2 - 20, box.y + box.height - 60, { button: 'right' });
    await t.page.locator('#editor #context-menu').waitFor({ state: 'visible' });
    await t.screenshot('cdn-editor-context-menu-dark');
  }));
