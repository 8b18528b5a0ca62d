// Saves of one editor, one at a time and in order: a save asked for while
// another runs is kept and starts once that one has finished, so the text
// typed between two Ctrl+S presses reaches the disk too. Several asked for
// meanwhile are one save (each would send the text as it is when it
// starts). A queued save is dropped, and answers false, when the running
// one did not succeed: it would meet the same refusal, and the user
// decides what happens next.

export class SaveQueue {
  constructor() {
    this._running = null;
    this._queued = null;
  }

  get busy() { return this._running !== null; }

  // Runs `save` (a function returning a Promise of true or false) now, or
  // after the running save; resolves with its result. A save queued behind
  // another queued one replaces it: both resolve with the one result.
  run(save) {
    if (this._running === null) return this._start(save);
    if (this._queued) {
      this._queued.save = save;
      return this._queued.promise;
    }
    let resolve;
    const promise = new Promise((r) => { resolve = r; });
    this._queued = { save, promise, resolve };
    return promise;
  }

  _start(save) {
    const running = Promise.resolve().then(save).catch(() => false);
    this._running = running;
    running.then((ok) => {
      this._running = null;
      const next = this._queued;
      this._queued = null;
      if (!next) return;
      if (ok === true) this._start(next.save).then(next.resolve);
      else next.resolve(false);
    });
    return running;
  }
}
