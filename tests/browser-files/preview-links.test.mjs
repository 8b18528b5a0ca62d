// Links and pictures in a note's preview, read against the note's folder:
// files open in the editor, folders in the list, anchors scroll the
// preview, outside links get a new tab, pictures come from the content
// directory through the server. A hostile note runs nothing and reaches
// no other origin's credentials.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, until, BASE } from '../browser/harness.mjs';
import { useContentServer } from './content-server.mjs';
import { pngImage } from './file-bytes.mjs';

const browser = useBrowser();
const server = useContentServer();

const NOTE = 'notes/ideas/plan.md';
const PLAN = [
  '# Plan',
  '',
  '[the readme](../../README.md) · [todo](../todo.md) · [archive](../archive/) ·',
  '[archive, no slash](../archive) · [second part](#second-part) ·',
  '[outside](https://example.org/page) · [too far](../../../x.md)',
  '',
  '![sketch](attachments/sketch.png)',
  '',
  ...Array.from({ length: 80 }, (_, i) => `Filler paragraph ${i}.\n`),
  '## Second part',
  '',
  ...Array.from({ length: 80 }, (_, i) => `After paragraph ${i}.\n`),
].join('\n');

const preview = (t) => t.page.locator('#editor #preview');
const link = (t, text) => preview(t).getByRole('link', { name: text, exact: true });
const editorPath = (t) => t.page.evaluate(() => document.getElementById('editor').getAttribute('path'));

async function openPlan(t) {
  server.write(NOTE, PLAN);
  server.write('notes/ideas/attachments/sketch.png', pngImage(800, 120));
  await t.goto(`/?file=${NOTE}`);
  await t.waitForValue(PLAN);
  await preview(t).locator('h2').waitFor();
}

test('files open in the editor, folders in the list, an anchor scrolls the preview',
  withHarness(browser, { realApi: true }, async (t) => {
    await openPlan(t);
    const hrefs = await preview(t).locator('a').evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel]));
    assert.deepEqual(hrefs, [
      ['the readme', '?file=README.md', '', ''],
      ['todo', '?file=notes/todo.md', '', ''],
      ['archive', '/?folder=notes/archive', '', ''],
      ['archive, no slash', '?file=notes/archive', '', ''],
      ['second part', '#second-part', '', ''],
      ['outside', 'https://example.org/page', '_blank', 'noopener noreferrer'],
      ['too far', null, '', ''],
    ]);

    // The anchor: the heading comes to the top of the pane, the page stays.
    await link(t, 'second part').click();
    await t.page.waitForFunction(() => {
      const pane = document.getElementById('editor').shadowRoot.getElementById('preview');
      const heading = pane.querySelector('h2');
      return Math.abs(heading.getBoundingClientRect().top - pane.getBoundingClientRect().top) < 40;
    });
    assert.equal(await editorPath(t), NOTE);
    await preview(t).evaluate((pane) => { pane.scrollTop = 0; });

    await link(t, 'the readme').click();
    await t.page.waitForFunction(() => document.getElementById('editor').getAttribute('path') === 'README.md');
    await t.waitForValue(server.read('README.md'));
    assert.match(new URL(t.page.url()).search, /file=README\.md/);

    await t.page.goBack();
    await t.waitForValue(PLAN);
    await preview(t).locator('h2').waitFor();
    await link(t, 'archive, no slash').click();
    await t.page.locator('#file-list .file-item[data-path="notes/archive/2023.md"]').waitFor();
    assert.equal(await editorPath(t), NOTE);
    assert.deepEqual(t.outside, []);
  }));

test('a picture loads from the content directory, scaled to the pane',
  withHarness(browser, { realApi: true }, async (t) => {
    const pictures = [];
    t.context.on('response', (r) => {
      const url = new URL(r.url());
      if (/\.(png|svg)$/.test(url.searchParams.get('path') ?? '')) pictures.push([url.searchParams.get('path'), r.status(), r.headers()['content-security-policy']]);
    });
    await t.page.setViewportSize({ width: 1100, height: 800 });
    await openPlan(t);
    const img = preview(t).locator('img');
    await t.page.waitForFunction(() => document.getElementById('editor').shadowRoot.querySelector('#preview img')?.complete);
    const shown = await img.evaluate((node) => ({
      natural: node.naturalWidth, width: node.getBoundingClientRect().width,
      pane: node.closest('.preview-pane').clientWidth, src: node.getAttribute('src'),
    }));
    assert.equal(shown.natural, 800);
    assert.equal(shown.src, '/api/file?path=notes%2Fideas%2Fattachments%2Fsketch.png');
    assert.ok(shown.width < 800 && shown.width <= shown.pane, JSON.stringify(shown));
    // An SVG is drawn from a typed blob of the same endpoint's answer.
    server.write('notes/ideas/box.svg', '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="50"><rect width="300" height="50" fill="teal"/></svg>');
    await t.type('\n![box](box.svg)\n');
    await t.page.waitForFunction(() => {
      const img = document.getElementById('editor').shadowRoot.querySelector('#preview img[alt="box"]');
      return img?.complete && img.naturalWidth === 300;
    });
    assert.match(await preview(t).locator('img[alt="box"]').getAttribute('src'), /^blob:/);
    assert.deepEqual(pictures, [
      ['notes/ideas/attachments/sketch.png', 200, 'frame-ancestors *; sandbox'],
      ['notes/ideas/box.svg', 200, 'frame-ancestors *; sandbox'],
    ]);
    await t.screenshot('preview-links-picture');
  }));

const HOSTILE = [
  '# Hostile',
  '<script>window.__ran = "script"</script>',
  '<img src="nowhere.png" onerror="window.__ran = \'onerror\'">',
  '[click me](javascript:window.__ran=\'link\')',
  '<a href="javascript:window.__ran=\'anchor\'">raw link</a>',
  '<a href="vbscript:x" id="vb">vb link</a>',
  '<form action="/api/delete?path=README.md" method="post"><button id="wipe">Press</button></form>',
  '<button formaction="/api/delete?path=README.md" id="wipe2">Press too</button>',
  '<svg><a href="javascript:window.__ran=\'svg\'"><text y="20">svg link</text></a></svg>',
  `<img id="other" src="http://localhost:8080/dav/README.md">`,
  '<iframe srcdoc="<script>parent.__ran = \'frame\'</script>"></iframe>',
  '',
].join('\n');

test('a hostile note runs no script, posts no form and sends no credentials elsewhere',
  withHarness(browser, { realApi: true }, async (t) => {
    server.write('hostile.md', HOSTILE);
    const requests = [];
    t.context.on('request', (r) => requests.push({ url: r.url(), method: r.method(), headers: r.headers() }));
    await t.goto('/?file=hostile.md');
    await t.waitForValue(HOSTILE);
    await preview(t).locator('h1').waitFor();
    const pane = preview(t);

    for (const name of ['click me', 'raw link', 'vb link', 'Press', 'Press too']) {
      const target = pane.getByText(name, { exact: true });
      if (await target.count()) await target.first().click();
    }
    await pane.getByText('svg link').click().catch(() => {});
    assert.equal(await t.page.evaluate(() => window.__ran), undefined);
    assert.equal(await pane.locator('form, script, [onerror], [formaction]').count(), 0);
    assert.equal(await pane.locator('a[href^="javascript:" i], a[href^="vbscript:" i]').count(), 0);
    // Another origin's picture is asked for without credentials.
    const other = await pane.locator('img#other, img[src*="localhost"]').evaluateAll((ns) => ns.map((n) => n.crossOrigin));
    assert.deepEqual(other, ['anonymous']);
    assert.equal(server.read('README.md').length > 0, true);
    assert.deepEqual(requests.filter((r) => r.method !== 'GET'), []);
    assert.equal(new URL(t.page.url()).origin, BASE);
    assert.equal(await editorPath(t), 'hostile.md');
  }));

test('with unsaved text a link asks first; on /edit a link opens the file on that page',
  withHarness(browser, { realApi: true }, async (t) => {
    await openPlan(t);
    await t.page.locator('#editor .CodeMirror').click();
    await t.page.keyboard.press('Control+End');
    await t.page.keyboard.type('unsaved');
    await link(t, 'todo').click();
    const ask = t.page.getByRole('dialog', { name: 'Unsaved changes' });
    await ask.waitFor();
    await ask.getByRole('button', { name: 'Stay' }).click();
    await ask.waitFor({ state: 'hidden' });
    assert.equal(await editorPath(t), NOTE);

    await link(t, 'todo').click();
    await ask.getByRole('button', { name: 'Discard' }).click();
    await t.waitForValue(server.read('notes/todo.md'));
    assert.equal(await editorPath(t), 'notes/todo.md');
    assert.equal(server.read(NOTE), PLAN);

    // This page has no preview of its own yet: the element's is turned on.
    await t.goto(`/edit?file=${NOTE}`);
    await t.waitForValue(PLAN);
    await t.page.evaluate(() => document.getElementById('editor').setAttribute('preview', 'true'));
    await preview(t).locator('h2').waitFor();
    await link(t, 'todo').click();
    await t.page.waitForURL(`${BASE}/edit?file=notes/todo.md`);
    await t.waitForValue(server.read('notes/todo.md'));
  }));
