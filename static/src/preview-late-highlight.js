// Highlights the preview's code blocks that renderMarkdown(text,
// { late: true }) left as plain text (they need automatic detection), in
// idle periods, those nearest the visible part of the pane first. Each
// period does at least one step (a language's grammar or one block,
// about 10 ms), so a key never waits for more than one.
import { highlightBlock, SANITIZE_OPTIONS } from './markdown.js';
import { prepareDetection } from './highlighter.js';
import { fillHighlighted, LATE_BLOCK, lateElements } from './preview-blocks.js';

// Without requestIdleCallback: this much work per task.
const SLICE_MS = 8;

function idle(step) {
  if (typeof requestIdleCallback === 'function') return { id: requestIdleCallback(step), idle: true };
  return { id: setTimeout(() => step(null), 0), idle: false };
}

// The code elements, nearest the visible part of `pane` first.
function nearestFirst(pane, elements) {
  if (elements.length < 2) return elements;
  const view = pane.getBoundingClientRect();
  const distance = (element) => {
    const box = element.getBoundingClientRect();
    if (box.bottom < view.top) return view.top - box.bottom;
    if (box.top > view.bottom) return box.top - view.bottom;
    return 0;
  };
  return elements.map((element) => [distance(element), element]).sort((a, b) => a[0] - b[0]).map(([, e]) => e);
}

export class LateHighlighter {
  // onFailed: called when highlighted blocks cannot be put in place, so a
  // full render has to show them.
  constructor(pane, onFailed) {
    this.pane = pane;
    this.onFailed = onFailed;
    this.pending = null;
    // The plain code elements seen so far.
    this.elements = new Set();
  }

  // After each render: starts work if the nodes it put in (the whole pane
  // by default) hold plain blocks.
  schedule(added = [this.pane]) {
    for (const node of added) {
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      if (node[LATE_BLOCK]) this.elements.add(node);
      for (const element of lateElements(node)) this.elements.add(element);
    }
    if (this.pending || this.elements.size === 0) return;
    this.pending = idle((deadline) => this.step(deadline));
  }

  cancel() {
    this.elements.clear();
    if (!this.pending) return;
    if (this.pending.idle) cancelIdleCallback(this.pending.id);
    else clearTimeout(this.pending.id);
    this.pending = null;
  }

  step(deadline) {
    this.pending = null;
    const end = performance.now() + (deadline ? deadline.timeRemaining() : SLICE_MS);
    const hasTime = () => performance.now() < end;
    if (!prepareDetection(hasTime)) {
      this.schedule([]);
      return;
    }
    // Those a later render took out of the pane are forgotten.
    for (const element of this.elements) if (!element[LATE_BLOCK] || !element.isConnected) this.elements.delete(element);
    const all = nearestFirst(this.pane, [...this.elements]);
    const blocks = new Set();
    for (const element of all) {
      if (blocks.size > 0 && !hasTime()) break;
      highlightBlock(element[LATE_BLOCK]);
      blocks.add(element[LATE_BLOCK]);
    }
    if (blocks.size === 0) return;
    // Every element showing one of these blocks goes in.
    const shown = all.filter((element) => blocks.has(element[LATE_BLOCK]));
    if (!fillHighlighted(shown, SANITIZE_OPTIONS)) {
      this.elements.clear();
      this.onFailed();
      return;
    }
    for (const element of shown) this.elements.delete(element);
    this.schedule([]);
  }
}
