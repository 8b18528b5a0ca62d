// Screenshots of both pages in light and dark mode, for a person to look at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness, settled } from './harness.mjs';

const browser = useBrowser();

const README = `# Orvi notes

Some **bold** text, a [link](https://example.test/) and \`inline code\`.

- first item
- second item

> A quoted remark.

| Name | Size |
|------|------|
| a.md | 1 KB |

\`\`\`go
package main

func main() { println("hi") }
\`\`\`
`;

const FILES = {
  'README.md': README,
  'docs/guide.md': '# Guide\n',
  'src/main.go': 'package main\n',
  'a-very-long-file-name-that-should-be-cut-with-an-ellipsis-in-the-sidebar.txt': 'x',
  'config.yaml': 'key: value\n',
};

// The page as it stays: its fonts in and nothing moving.
async function laidOut(t) {
  await t.page.evaluate(() => document.fonts.ready.then(() => undefined));
  await settled(t.page);
}

const pageScrolls = (t) => t.page.evaluate(() => {
  const s = document.scrollingElement;
  return s.scrollHeight > s.clientHeight || s.scrollWidth > s.clientWidth;
});

for (const scheme of ['light', 'dark']) {
  test(`screenshots, ${scheme}`, withHarness(browser, { files: FILES, colorScheme: scheme }, async (t) => {
    await t.goto('/');
    await t.waitForValue(README); // the start-up pick opens README.md
    await t.page.locator('#editor #preview h1').waitFor();
    await laidOut(t);
    assert.equal(await t.page.getAttribute('html', 'data-bs-theme'), scheme);
    assert.equal(await pageScrolls(t), false, 'index.html scrolls as a whole');
    await t.screenshot(`index-${scheme}`);

    await t.goto('/edit?file=src/main.go');
    await t.waitForValue('package main\n');
    await laidOut(t);
    assert.equal(await t.page.getAttribute('html', 'data-bs-theme'), scheme);
    assert.equal(await pageScrolls(t), false, 'index2.html scrolls as a whole');
    await t.screenshot(`edit-${scheme}`);

    // A narrow window: the sidebar narrows, then disappears.
    for (const width of [700, 500]) {
      await t.page.setViewportSize({ width, height: 700 });
      await t.goto('/');
      await t.waitForValue(README);
      await laidOut(t);
      await t.screenshot(`index-${scheme}-${width}px`);
    }
  }));
}
