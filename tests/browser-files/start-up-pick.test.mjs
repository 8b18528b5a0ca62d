// The file browser page opens the first file of the root shortly after it
// starts, but only for a user who has not chosen a file by then: a file
// clicked first stays open and what is typed lands in it, on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { useBrowser, withHarness, BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';

const browser = useBrowser();
const server = useContentServer();
const REAL = { realApi: true };
const LATER = 'The file clicked first.\n';

// How the start-up pick meets the user's click:
//   before: the click comes before the pick's moment (the page's clock is
//           held until then);
//   during: the pick has asked for the root listing and its answer arrives
//           only after the click.
for (const when of ['before', 'during']) {
  test(`a file clicked ${when} the start-up pick stays open and receives the typing`, withHarness(browser, REAL, async (t) => {
    writeFileSync(server.path('later.md'), LATER);
    let rootListings = 0;
    let releasePick;
    const pickHeld = new Promise((resolve) => { releasePick = resolve; });
    let pickAsked;
    const pickAsking = new Promise((resolve) => { pickAsked = resolve; });
    await t.page.route(/\/api\/files$/, async (route) => {
      rootListings += 1;
      if (when === 'during' && rootListings === 2) {
        pickAsked();
        await pickHeld;
      }
      await route.continue();
    });
    if (when === 'before') await t.page.clock.install();

    await t.page.goto(`${BASE}/`, { waitUntil: 'commit' });
    const item = t.page.locator('#file-list .file-item:has-text("later.md")');
    await item.waitFor();
    if (when === 'during') await pickAsking;
    await item.click();
    if (when === 'before') {
      // The pick's moment passes, then time flows as usual.
      await t.page.clock.runFor(2000);
      await t.page.clock.resume();
    } else {
      releasePick();
    }

    await t.editorReady();
    await t.waitForValue(LATER);
    await t.type('Typed after the click.');
    await t.page.click('#save-button');
    await t.page.locator('#status-line', { hasText: 'Saved' }).waitFor();
    assert.equal(server.read('later.md'), `${LATER}Typed after the click.`);
    assert.equal(server.read('README.md'), TREE['README.md']);
    assert.equal(await t.page.textContent('#current-file-name'), 'later.md');
    assert.equal(await t.el((el) => el.getAttribute('path')), 'later.md');
    if (when === 'during') assert.equal(rootListings >= 2, true, 'the pick did ask');
  }));
}
