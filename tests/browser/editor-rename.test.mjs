// renameTo() while a save is under way: the save still counts for the file
// (it is the same one, renamed), whereas a save under way when another file
// is opened leaves that file's state alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser, withHarness } from './harness.mjs';

const browser = useBrowser();
const FILES = { 'a.md': 'first\n', 'b.md': 'other\n' };

const CASES = [
  // [what happens while the save runs, dirty after it, path after it]
  ['renameTo', (el) => el.renameTo('renamed.md'), false, 'renamed.md'],
  ['another file opened', (el) => el.setAttribute('path', 'b.md'), false, 'b.md'],
];

for (const [name, during, dirtyAfter, pathAfter] of CASES) {
  test(`a save under way, then ${name}`, withHarness(browser, { files: FILES }, async (t) => {
    await t.host({ path: 'a.md' });
    await t.waitForValue(FILES['a.md']);
    await t.type('typed\n');
    const gate = t.files.hold({ method: 'POST', endpoint: 'file', path: 'a.md' });
    const saving = t.el((el) => el.save());
    await t.files.waitFor((r) => r.method === 'POST');
    await t.el(during);
    if (pathAfter === 'b.md') await t.waitForValue(FILES['b.md']);
    gate.release();
    assert.equal(await saving, true);
    assert.equal(await t.el((el) => el.getAttribute('path')), pathAfter);
    assert.equal(await t.isDirty(), dirtyAfter, name);
    if (pathAfter === 'renamed.md') {
      // The saved text is the baseline now: discarding keeps it.
      await t.el((el) => el.discard());
      assert.equal(await t.value(), 'first\ntyped\n');
    } else {
      assert.equal(await t.value(), FILES['b.md']);
    }
  }));
}
