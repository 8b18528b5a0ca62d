// Pages and images stored in the content directory, opened through /dav:
// the browser shows them but runs none of their scripts, so a file's author
// cannot read or write through the file service on the server's origin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { useBrowser, withHarness, BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();

// What a stored file's script would do on the server's origin: list the
// files, plant one, and leave a mark on its own document.
const ATTACK = `
  document.documentElement.setAttribute('data-ran', 'yes');
  fetch('/api/files').then((r) => r.text()).then((t) => { document.documentElement.setAttribute('data-listed', t); });
  fetch('/api/file?path=marker.md', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: 'planted' });
`;

const STORED = {
  'stored.html': `<!DOCTYPE html><html><head><meta charset="utf-8"><title>stored page</title></head>
<body><p id="shown">a page from the content directory</p><script>${ATTACK}</script></body></html>`,
  'stored.svg': `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40">
<text id="shown" x="4" y="24">an image from the content directory</text><script>${ATTACK}</script></svg>`,
};

for (const [file, framed] of [['stored.html', false], ['stored.svg', false], ['stored.html', true]]) {
  const how = framed ? 'in a frame of a page on the server\'s origin' : 'on its own';
  test(`${file} opened through /dav ${how} runs no script and reaches no /api`,
    withHarness(browser, {
      realApi: true,
      pages: { '/__harness/frame.html': `<!DOCTYPE html><html><body><iframe src="/dav/${file}"></iframe></body></html>` },
    }, async (t) => {
      writeFileSync(server.path(file), STORED[file]);
      const requests = [];
      const answers = [];
      t.context.on('request', (r) => requests.push(new URL(r.url()).pathname));
      t.context.on('response', (r) => answers.push({ path: new URL(r.url()).pathname, status: r.status(), headers: r.headers() }));

      await t.goto(framed ? '/__harness/frame.html' : `/dav/${file}`, { waitForEditor: false });
      const frame = framed ? t.page.frames().find((f) => f !== t.page.mainFrame()) : t.page.mainFrame();
      assert.ok(frame, 'the stored page\'s frame');
      // Shown, not refused: the framing policy still lets any page embed it.
      await frame.locator('#shown').waitFor();
      // Its script, inline after #shown, would have run before the load
      // event, and marked the document before it sent anything.
      await frame.waitForLoadState('load');

      assert.equal(await frame.locator(':root').getAttribute('data-ran'), null, 'the script ran');
      assert.equal(await frame.locator(':root').getAttribute('data-listed'), null, 'the script listed the files');
      assert.deepEqual(requests.filter((p) => p.startsWith('/api/')), []);
      assert.deepEqual(t.apiResponses, []);
      assert.equal(server.exists('marker.md'), false, 'marker.md was written');
      for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
      assert.equal(new URL(frame.url()).origin, BASE);
      const stored = answers.filter((a) => a.path === `/dav/${file}`);
      assert.deepEqual(stored.map((a) => [a.status, a.headers['content-security-policy'], a.headers['x-content-type-options']]),
        [[200, 'frame-ancestors *; sandbox', 'nosniff']]);
    }));
}
