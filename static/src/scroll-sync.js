// Text and preview scrolled in step: scrolling either moves the other to
// the same share of its scrollable height. Moving a pane fires a scroll
// event of its own a frame later; that event is known by the position it
// was moved to and not followed back, so the two never chase each other
// (nor drift, as rounding each way would make them).
export class ScrollSync {
  constructor() {
    this.expected = new Map();
  }

  // Whether a scroll event of `side` at `top` is the reader's (or the
  // page's), to be followed, rather than the echo of a move made here.
  follows(side, top) {
    const expected = this.expected.get(side);
    this.expected.delete(side);
    return expected === undefined || Math.abs(expected - top) >= 1;
  }

  // `side` was moved here from `before` to `after`; a move of less than a
  // pixel fires no event.
  moved(side, before, after) {
    if (Math.abs(after - before) >= 1) this.expected.set(side, after);
  }
}

// The share of its scrollable height a pane is scrolled by.
export function scrolledShare(top, height, visible) {
  return top / Math.max(1, height - visible);
}
