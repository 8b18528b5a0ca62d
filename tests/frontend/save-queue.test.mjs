// The order of one editor's saves: never two at once, none asked for
// meanwhile lost, and none sent after a save that did not succeed.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { SaveQueue } from '../../static/src/save-queue.js';

// A save that waits for finish(result); `log` records when each starts.
function controlled(log, name) {
  let finish;
  const done = new Promise((r) => { finish = r; });
  return { save: () => { log.push(name); return done; }, finish };
}

test('saves asked for during a save run after it, those asked meanwhile as one, in order', async () => {
  const queue = new SaveQueue();
  const log = [];
  const a = controlled(log, 'a');
  const b = controlled(log, 'b');
  const c = controlled(log, 'c');
  const first = queue.run(a.save);
  const second = queue.run(b.save);
  const third = queue.run(c.save);
  await Promise.resolve();
  assert.deepEqual(log, ['a'], 'one at a time');
  assert.equal(queue.busy, true);
  a.finish(true);
  assert.equal(await first, true);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(log, ['a', 'c'], 'the later request replaced the earlier queued one');
  c.finish(true);
  assert.deepEqual([await second, await third], [true, true]);
  assert.equal(queue.busy, false);
});

test('a save queued behind one that failed, or threw, is dropped and answers false', async () => {
  for (const outcome of [false, 'throw']) {
    const queue = new SaveQueue();
    const log = [];
    const a = controlled(log, 'a');
    const first = queue.run(() => a.save().then((r) => { if (r === 'throw') throw new Error('x'); return r; }));
    const queued = queue.run(() => { log.push('b'); return true; });
    a.finish(outcome);
    assert.equal(await first, false);
    assert.equal(await queued, false);
    assert.deepEqual(log, ['a'], String(outcome));
    // The queue is free again for the next save.
    assert.equal(await queue.run(() => true), true);
  }
});
