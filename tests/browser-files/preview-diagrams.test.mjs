// Mermaid diagrams in the pages' preview: drawn with the library this
// server serves, loaded only once a note holds a diagram; a diagram that
// cannot be drawn says why in its place; typing elsewhere keeps a drawn
// diagram as it is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

const NOTE = [
  '# Flow',
  '',
  '```mermaid',
  'graph TD; Start-->Finish',
  '```',
  '',
  '```mermaid',
  'this is not a diagram',
  '```',
  '',
  'The end.',
  '',
].join('\n');

const preview = (t) => t.page.locator('#editor #preview');

test('diagrams are drawn from the server\'s library, only for notes that hold one',
  withHarness(browser, { realApi: true }, async (t) => {
    const scripts = [];
    t.context.on('request', (r) => { if (r.resourceType() === 'script') scripts.push(new URL(r.url()).pathname); });
    server.write('flow.md', NOTE);

    await t.goto('/?file=README.md');
    await t.waitForValue(TREE['README.md']);
    await preview(t).locator('h1').waitFor();
    assert.equal(scripts.includes('/mermaid.min.js'), false, 'loaded for a note without diagrams');

    await t.page.locator('#file-list .file-item[data-path="flow.md"]').click();
    await t.waitForValue(NOTE);
    await preview(t).locator('.mermaid svg').waitFor({ timeout: 20000 });
    await preview(t).locator('.mermaid pre.mermaid-error').waitFor();
    assert.deepEqual(scripts.filter((s) => s === '/mermaid.min.js'), ['/mermaid.min.js']);
    const labels = await preview(t).locator('.mermaid svg').first().evaluate((svg) => svg.textContent);
    assert.match(labels, /Start/);
    assert.match(labels, /Finish/);
    assert.match(await preview(t).locator('pre.mermaid-error').textContent(), /^Mermaid error: /);
    // The diagram comes before the error, in the order of the note.
    assert.deepEqual(await preview(t).locator('.mermaid').evaluateAll((ns) => ns.map((n) => (n.querySelector('svg') ? 'svg' : 'error'))),
      ['svg', 'error']);

    // Typing elsewhere leaves the drawn diagram's nodes in place.
    await preview(t).locator('.mermaid svg').first().evaluate((svg) => { svg.__kept = true; });
    await t.type('More text.');
    await preview(t).getByText(/More text\./).waitFor();
    assert.equal(await preview(t).locator('.mermaid svg').first().evaluate((svg) => svg.__kept === true), true);
    assert.deepEqual(t.outside, []);
    assert.deepEqual(t.console.filter((m) => m.type === 'error'), []);
    await t.screenshot('preview-diagrams');
  }));
