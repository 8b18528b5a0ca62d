// Highlighted code blocks of the last render, by language and text: a
// re-render after a keystroke highlights only the block that changed.
// Entries a render did not use are dropped when it ends, so the cache
// holds at most the blocks of two renders, whatever the editing session.
export class HighlightCache {
  constructor() {
    this.previous = new Map();
    this.current = new Map();
  }

  // The highlighted HTML of a block, from the last render or from
  // highlight() now. The language is a fence's info string, which holds no
  // line break, so the first one in the key ends it.
  get(language, text, highlight) {
    const key = `${language}\n${text}`;
    let html = this.current.get(key);
    if (html === undefined) {
      html = this.previous.get(key);
      if (html === undefined) html = highlight(text, language);
      this.current.set(key, html);
    }
    return html;
  }

  // The blocks of the render that just ended become those a next render
  // may reuse.
  endRender() {
    this.previous = this.current;
    this.current = new Map();
  }

  get size() {
    return this.previous.size + this.current.size;
  }
}
