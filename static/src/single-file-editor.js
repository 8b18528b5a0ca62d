// <code-editor>: a CodeMirror editor for one file, with an optional rendered
// preview for markdown. Self-contained: every library and style sheet it uses
// is bundled, nothing is fetched besides the file itself.
//
// Attributes (property):
//   path (path)              content path; its extension picks the mode
//   file-sid (fileSid)       file service identifier (RPC mode); set by the
//                            element after it created a file
//   parent-sid (parentSid)   folder a new file is created in (RPC mode)
//   api-url (apiUrl)         file endpoint, default "/api/file"
//   rpc-url (rpcUrl)         JSON-RPC file service; set = RPC mode (useRpc)
//   theme (theme)            "dark", "light" or "auto" (default)
//   preview (preview)        "true" shows the preview for markdown files
//   preview-only (previewOnly) "true" hides the text while the preview shows
//                            (the preview takes the element's width)
//   word-wrap (wordWrap)     "false" turns line wrapping off; wrapped
//                            otherwise
//   missing-file (missingFile) "not-found": a path with nothing on disk
//                            loads as kind "missing" (read-only, nothing
//                            to save until startNew); otherwise ("new", the
//                            default) as an empty new file
// Read-only properties: useRpc, readOnly (nothing of the file can be saved:
//   binary, image, text above 8 MiB, not loaded, still loading), etag (of
//   the version the text is based on, or null).
// Methods: getValue(), setValue(text), isDirty(), loadFile() -> Promise,
//   save({ overwrite, create }) -> Promise<boolean> (overwrite: whatever
//   version is on disk, but only over a file that is there; create: only
//   where nothing is; a save asked for during another runs after it),
//   reload() -> Promise (the file again; the text it replaces stays in the
//   undo history), discard() (back to the loaded text), discardDeleted()
//   (the file is gone: the text empties undoably, a save creates it anew),
//   keepOver(etag) (the text is to replace that version on disk),
//   restoreText(text) (unsaved text from before, undoably, still unsaved),
//   startNew(path) (an empty editor for a file
//   that does not exist yet; no request), renameTo(path) (the same file
//   under a new name: text, unsaved edits, version and undo history stay;
//   no request), close() (no file: empty, read-only, no path; no request),
//   openAsLatin1() (a "legacy" file becomes editable, saved back as
//   Windows-1252; a character it cannot hold refuses the save with the
//   reason, nothing written),
//   find(), replace(), jumpToLine() (open the search, replace and go-to-line
//   dialogs, as their keys do), goToLine(line, column) (the cursor to a
//   1-based line and a 0-based column, scrolled into the middle),
//   toggleVoiceRecording(), startVoice(),
//   stopVoice() (dictation through /ws/voice: each final result goes in at
//   the cursor as one undo step; it stops when another file is shown or
//   the page is hidden; read-only files refuse it). isRecording (read).
// Events (CustomEvent, not bubbling), detail:
//   file-loaded        { path, size, readOnly, reason, kind }  size in bytes;
//                      kind "text", "binary", "image", "too-large", "legacy"
//                      (not UTF-8 but Windows-1252 text, read-only), "new"
//                      or "missing";
//                      reason says why it is read-only, else null; again
//                      after openAsLatin1(), kind "text" with encoding
//                      "windows-1252"
//   file-load-error    { path, error }
//   dirty-change       { path, dirty }
//   text-change        { path }   after every change of the text
//   file-saving        { path }
//   file-saved         { path, size, current }   size in UTF-16 code units;
//                      current: the editor still holds just what was saved
//   file-save-error    { path, error }  the server's reason, after
//                      "Failed to save file: "
//   file-save-conflict { path }  after file-save-error, when the file changed
//                      on disk since it was loaded (412): nothing was written,
//                      the text stays unsaved
//   preview-link       { path, folder, hash }  a plain click on a preview link
//                      to a file or folder of the content directory (read
//                      against the note's folder); cancelable: unless the
//                      page calls preventDefault(), the element goes to the
//                      link's "?file=PATH" ("/?folder=PATH") address
//   voice-state-change { state, message, isRecording }, voice-error
//                      { message } (voice-input.js)
// Ctrl/Cmd+S saves; Ctrl-F finds, Ctrl-G / Shift-Ctrl-G find the next /
// previous match, Shift-Ctrl-F replaces, Shift-Ctrl-R replaces all, Alt-G
// goes to a line. Tab indents with spaces; reached by Tab, the editor
// lets Tab go on until the text is worked in, and Esc, then Tab or
// Shift+Tab, moves the focus out of it (editor-keyboard.js). Only RPC mode with a file-sid saves by itself, 1 s after
// the last change; auto-save never repeats a save refused because the file
// changed on disk. Files are judged the same way in both modes: binary and
// non-UTF-8 files, images and text above 8 MiB are read-only.

import CodeMirror from './codemirror.js';
import { isDark, isMarkdownPath, modeForPath } from './editor-modes.js';
import { allowLeavingWithTab } from './editor-keyboard.js';
import { editorOptions, isSaveShortcut, wordWrap } from './editor-setup.js';
import {
  DEFAULT_API_URL, errorText, fileUrl, loadFailure, missingNotice, pathQuery, refusalReason, SAVE_REFUSED_LOADING,
  SAVE_REFUSED_MISSING, SAVE_REFUSED_READ_ONLY, SAVE_REFUSED_UNLOADED, saveFailure, saveRequest, STATUS_CONFLICT,
} from './file-service.js';
import {
  binaryNotice, classifyBytes, encodeLatin1, imageNotice, LEGACY_EDITING_NOTICE, LEGACY_ENCODING,
  LEGACY_NOTICE, LEGACY_OPEN_LABEL, MAX_EDIT_BYTES, TOO_LARGE_REASON,
} from './file-kind.js';
import { lineSeparatorFor, splitInsertedBreaks } from './line-endings.js';
import { configureMarkdown, renderMarkdown } from './markdown.js';
import { mimeTypeForPath } from './mime-types.js';
import { replaceChangedChildren } from './preview-patch.js';
import { LateHighlighter } from './preview-late-highlight.js';
import { IncrementalPreview } from './preview-incremental.js';
import { SaveQueue } from './save-queue.js';
import { ScrollSync, scrolledShare } from './scroll-sync.js';
import { adjustPreview, anchorHeadings, anchorTarget } from './preview-links.js';
import * as diagrams from './preview-diagrams.js';
import { base64ToBytes, bytesToBase64 } from './encoding.js';
import { shadowStyles } from './styles.js';
import { VoiceInput } from './voice-input.js';

const AUTOSAVE_DELAY_MS = 1000;
const BOM = '\ufeff';

const template = document.createElement('template');
template.innerHTML = `
<style></style>
<div class="editor-shell">
  <div class="notice hidden" id="notice" role="status"></div>
  <div class="editor-container">
    <div class="editor-pane" id="editor-pane"><textarea id="code"></textarea></div>
    <div class="image-pane hidden" id="image-pane" tabindex="0"><img id="image" alt=""></div>
    <div class="preview-pane" id="preview" tabindex="0" role="region" aria-label="Preview"></div>
  </div>
</div>`;

// What the element shows, and whether any of it may be saved.
//   kind: "none" (no file yet), "loading", "text", "new", "too-large",
//         "binary", "image", "error" (the load failed)
const NO_FILE = { kind: 'none', readOnly: false, notice: null };
const PREVIEW_FAILED = 'The preview cannot show this text.';
// A render that takes longer than a frame waits for typing to pause: twice
// its own time, within these bounds.
const PREVIEW_FRAME_MS = 16;
const PREVIEW_PAUSE_MS = 150;
const PREVIEW_PAUSE_MAX_MS = 1000;
// Pictures the file endpoint cannot give a type the browser draws them
// with (it answers text/plain): fetched and shown from a typed blob.
const TYPED_PICTURES = /\.svgz?$/i;

export class CodeEditorComponent extends HTMLElement {
  static get observedAttributes() {
    return ['path', 'file-sid', 'parent-sid', 'api-url', 'rpc-url', 'theme', 'preview', 'word-wrap',
      'preview-only', 'missing-file'];
  }

  constructor() {
    super();
    this.attachShadow({ mode: 'open' });
    this.editor = null;
    // The baseline: the loaded (or last saved) text as the editor gives it
    // back; isDirty() compares with it.
    this.originalContent = '';
    this.previewContainer = null;
    this.resourcesLoaded = false;
    this._rpcId = 0;
    this._autosaveTimer = null;
    this._saves = new SaveQueue();
    this._connected = false;
    this._listening = false;
    // Bumped by every load, so an answer that arrives after a newer load
    // started (a quick switch between files) is dropped instead of showing
    // one file's text under another file's path.
    this._loadSeq = 0;
    this._state = NO_FILE;
    // The baseline exactly as read: saved instead of the editor's text while
    // that is unchanged, so a save without edits writes the bytes back.
    this._baselineRaw = '';
    this._bom = false;
    // 'utf-8', or LEGACY_ENCODING once a Latin-1 file is opened to edit.
    this._encoding = 'utf-8';
    // The version the text is based on: its entity tag, and whether the file
    // did not exist. Neither known (no ETag answered): saves are unconditional.
    this._etag = null;
    this._isNew = false;
    // Set by a 412; auto-save stays off until a save or load succeeds.
    this._conflict = false;
    this._dirty = false;
    this._cleanGeneration = null;
    this._baselineLines = 1;
    this._previewFrame = 0;
    // How long the last render took, and the pause a slow one waits for.
    this._renderMs = 0;
    this._previewPause = 0;
    this._pictures = new Map();
    this._drawing = false;
    this._lateHighlight = null;
    this._blocks = null;
    this._missingDiagrams = [];
    this._scrollSync = new ScrollSync();
    this._imageUrl = null;
    this._newPath = null;
    // Replaced whenever the element shows another file; a rename keeps it,
    // so a save that was under way still counts for the renamed file.
    this._file = {};
    this._renaming = false;
    this._voice = new VoiceInput(this);
  }

  get path() { return this.getAttribute('path') || ''; }
  set path(value) { this._setAttribute('path', value); }

  get fileSid() { return this.getAttribute('file-sid') || ''; }
  set fileSid(value) { this._setAttribute('file-sid', value); }

  get parentSid() { return this.getAttribute('parent-sid') || ''; }
  set parentSid(value) { this._setAttribute('parent-sid', value); }

  get apiUrl() { return this.getAttribute('api-url') || DEFAULT_API_URL; }
  set apiUrl(value) { this._setAttribute('api-url', value); }

  get rpcUrl() { return this.getAttribute('rpc-url') || ''; }
  set rpcUrl(value) { this._setAttribute('rpc-url', value); }

  get useRpc() { return this.rpcUrl !== ''; }

  get theme() { return this.getAttribute('theme') || 'auto'; }
  set theme(value) { this._setAttribute('theme', value); }

  get previewOnly() { return this.getAttribute('preview-only') === 'true'; }
  set previewOnly(value) { this.setAttribute('preview-only', String(value)); }

  get preview() { return this.getAttribute('preview') === 'true'; }
  set preview(value) { this.setAttribute('preview', String(value)); }

  get wordWrap() { return wordWrap(this); }
  set wordWrap(value) { this.setAttribute('word-wrap', String(!!value)); }

  get missingFile() { return this.getAttribute('missing-file') === 'not-found' ? 'not-found' : 'new'; }
  set missingFile(value) { this._setAttribute('missing-file', value); }

  get readOnly() { return this._state.readOnly; }

  // The entity tag of the version the text is based on (null: unknown, or
  // no file on disk yet).
  get etag() { return this._etag; }
  get isRecording() { return this._voice.isRecording; }

  toggleVoiceRecording() { this._voice.toggle(); }

  startVoice() { this._voice.start(); }

  stopVoice() { this._voice.stop(); }

  // Why the file cannot be edited (the notice a load showed), or null.
  readOnlyReason() { return this._state.readOnly ? this._state.notice || null : null; }

  _setAttribute(name, value) {
    if (value === null || value === undefined) this.removeAttribute(name);
    else this.setAttribute(name, String(value));
  }

  async connectedCallback() {
    // Moving the element around the page must not rebuild it: that would
    // throw away the editor and whatever was typed into it.
    if (this._connected) {
      if (this.editor) this.editor.refresh();
      return;
    }
    this._connected = true;
    if (!this.resourcesLoaded) await this._loadResources();
    this._render();
    this._createEditor('');
    if (this._newPath !== null && this._newPath === this.path) this._showNew();
    else if (this.path) await this.loadFile();
  }

  attributeChangedCallback(name, oldValue, newValue) {
    if (oldValue === newValue) return;
    switch (name) {
      case 'path':
        // renameTo() and close() set the path themselves.
        if (this._renaming) break;
        this._file = {};
        this._forgetPictures();
        this._blocks?.reset();
        this._renderMs = 0;
        // startNew() sets the path itself and wants no request.
        if (this._newPath !== null && this._newPath === newValue) break;
        this._newPath = null;
        if (this.editor && (!this.useRpc || this.fileSid)) this.loadFile();
        break;
      case 'theme':
        if (this.editor) this._switchTheme();
        break;
      case 'preview':
      case 'preview-only':
        this._updatePreview();
        break;
      case 'word-wrap':
        if (this.editor) this.editor.setOption('lineWrapping', wordWrap(this));
        break;
      default:
        break;
    }
  }

  async _loadResources() {
    configureMarkdown();
    this.resourcesLoaded = true;
  }

  _isMarkdown() {
    return isMarkdownPath(this.path);
  }

  _render() {
    const dark = isDark(this);
    const content = template.content.cloneNode(true);
    content.querySelector('style').textContent = shadowStyles(dark);
    content.getElementById('preview').classList.toggle('hidden', !this._previewShown());
    this.shadowRoot.replaceChildren(content);
  }

  _createEditor(initialText) {
    const textarea = this.shadowRoot.getElementById('code');
    // Handed over through the text area, so creating the editor is no change
    // of the text and arms no auto-save.
    textarea.value = initialText;
    this.editor = CodeMirror.fromTextArea(textarea, {
      ...editorOptions(this),
      styleActiveLine: true,
      lineSeparator: lineSeparatorFor(initialText),
      readOnly: this._editorReadOnly(),
    });
    this.previewContainer = this.shadowRoot.getElementById('preview');
    this._lateHighlight?.cancel();
    this._lateHighlight = new LateHighlighter(this.previewContainer, () => {
      this._blocks.invalidate();
      this._schedulePreview();
    });
    this._blocks = new IncrementalPreview(this.previewContainer, {
      late: true,
      prepare: (fragment) => {
        adjustPreview(fragment, { notePath: this.path, pictureSrc: (path) => this._pictureSrc(path), headings: false });
        this._missingDiagrams.push(...diagrams.fill(fragment, isDark(this)));
      },
      anchors: anchorHeadings,
    });
    this.previewContainer.addEventListener('click', (event) => this._onPreviewClick(event));
    this.editor.on('scroll', () => this._followScroll());
    this.previewContainer.addEventListener('scroll', () => this._followPreviewScroll(), { passive: true });
    allowLeavingWithTab(this.editor);
    this.editor.on('beforeChange', splitInsertedBreaks);
    this.editor.on('changes', () => {
      this._schedulePreview();
      this._refreshDirty();
      this._scheduleAutosave();
      this._dispatch('text-change', { path: this.path });
    });
    this._showState();

    // On the host, which outlives every editor: once is enough.
    if (!this._listening) {
      this._listening = true;
      this.addEventListener('keydown', (event) => {
        if (isSaveShortcut(event)) {
          event.preventDefault();
          this.save();
        }
      });
      if (typeof ResizeObserver === 'function') {
        new ResizeObserver(() => {
          if (this.editor) this.editor.refresh();
        }).observe(this);
      }
    }
  }

  // A new shadow content in the new colours and a new editor that carries on
  // with the current text: the baseline stays, so unsaved edits stay unsaved
  // (dirty) rather than being lost.
  _switchTheme() {
    const previous = this.editor;
    const text = previous.getValue();
    const selections = previous.listSelections();
    const scroll = previous.getScrollInfo();
    const focused = previous.hasFocus();
    const dirty = this._computeDirty();
    this._render();
    // The text carries the separator: CRLF text is again edited as CRLF.
    this._createEditor(text);
    this._cleanGeneration = dirty ? null : this.editor.changeGeneration(true);
    this.editor.setSelections(selections);
    this.editor.scrollTo(scroll.left, scroll.top);
    if (focused) this.editor.focus();
    this._updatePreview();
  }

  // The notice, the picture and the editor's read-only mode for _state.
  _showState() {
    const root = this.shadowRoot;
    const state = this._state;
    const notice = root.getElementById('notice');
    notice.textContent = state.notice || '';
    if (state.kind === 'legacy') {
      const open = document.createElement('button');
      open.type = 'button';
      open.className = 'notice-action';
      open.textContent = LEGACY_OPEN_LABEL;
      open.addEventListener('click', () => this.openAsLatin1());
      notice.append(' ', open);
    }
    notice.classList.toggle('hidden', !state.notice);
    notice.classList.toggle('error', state.kind === 'error');
    const image = root.getElementById('image');
    const showImage = this._imageShown();
    if (showImage) image.src = this._imageUrl;
    else image.removeAttribute('src');
    root.getElementById('image-pane').classList.toggle('hidden', !showImage);
    const pane = root.getElementById('editor-pane');
    const wasHidden = pane.classList.contains('hidden');
    pane.classList.toggle('hidden', this._editorPaneHidden());
    if (this.editor) {
      this.editor.setOption('readOnly', this._editorReadOnly());
      if (wasHidden && !pane.classList.contains('hidden')) this.editor.refresh();
    }
  }

  // Read-only, not "nocursor": the editor keeps the keyboard focus, so
  // Ctrl+S still reaches the element and reports why nothing is saved.
  _editorReadOnly() {
    return this._state.readOnly;
  }

  _setState(state, imageUrl = null) {
    if (this._imageUrl !== null) URL.revokeObjectURL(this._imageUrl);
    this._imageUrl = imageUrl;
    this._state = state;
    this._showState();
    this._updatePreview();
  }

  _imageShown() {
    return this._state.kind === 'image' && this._imageUrl !== null;
  }

  // A picture, or the preview alone, stands in the text's place.
  _editorPaneHidden() {
    return this._imageShown() || (this.previewOnly && this._previewShown());
  }

  // Text and preview scroll in step, at the same share of their heights
  // (scroll-sync.js keeps a move from being followed back).
  _scrollsInStep() {
    return this.editor && this.previewContainer && this._previewShown() && !this._editorPaneHidden();
  }

  _followScroll() {
    if (!this._scrollsInStep()) return;
    const info = this.editor.getScrollInfo();
    if (!this._scrollSync.follows('text', info.top)) return;
    const pane = this.previewContainer;
    const before = pane.scrollTop;
    pane.scrollTop = scrolledShare(info.top, info.height, info.clientHeight) * Math.max(0, pane.scrollHeight - pane.clientHeight);
    this._scrollSync.moved('preview', before, pane.scrollTop);
  }

  _followPreviewScroll() {
    if (!this._scrollsInStep()) return;
    const pane = this.previewContainer;
    if (!this._scrollSync.follows('preview', pane.scrollTop)) return;
    const share = scrolledShare(pane.scrollTop, pane.scrollHeight, pane.clientHeight);
    const info = this.editor.getScrollInfo();
    this.editor.scrollTo(null, share * Math.max(0, info.height - info.clientHeight));
    this._scrollSync.moved('text', info.top, this.editor.getScrollInfo().top);
  }

  _previewShown() {
    const { kind } = this._state;
    return this._isMarkdown() && this.preview && kind !== 'binary' && kind !== 'image' && kind !== 'error';
  }

  // Renders are coalesced: however many changes a frame brings, the preview
  // is rendered once, before the next paint. A text whose last render took
  // longer than a frame is rendered only once typing pauses, so keys never
  // wait for the preview (a long handbook takes 100 ms and more).
  _schedulePreview() {
    if (this._previewFrame || !this._previewShown()) return;
    const frame = () => {
      this._previewFrame = requestAnimationFrame(() => {
        this._previewFrame = 0;
        this._renderPreview();
      });
    };
    if (this._renderMs <= PREVIEW_FRAME_MS) {
      frame();
      return;
    }
    clearTimeout(this._previewPause);
    this._previewPause = setTimeout(() => {
      this._previewPause = 0;
      frame();
    }, Math.min(PREVIEW_PAUSE_MAX_MS, Math.max(PREVIEW_PAUSE_MS, 2 * this._renderMs)));
  }

  _renderPreview() {
    if (!this.previewContainer || !this.editor || !this._previewShown()) return;
    const started = performance.now();
    let content = null;
    let rendered = false;
    const dark = isDark(this);
    this._missingDiagrams = [];
    try {
      // Block by block where that gives the same DOM: only the blocks
      // around a change are rendered again. Code blocks that need language
      // detection are highlighted after the preview shows, in idle time.
      const text = this.editor.getValue();
      rendered = this._blocks.render(text);
      if (!rendered) {
        content = renderMarkdown(text, { late: true });
        adjustPreview(content, { notePath: this.path, pictureSrc: (path) => this._pictureSrc(path) });
        this._missingDiagrams = diagrams.fill(content, dark);
      }
    } catch (error) {
      // The parser gives up on some texts (thousands of nested quotes, a
      // line of megabytes overflow its stack): the pane says so, and the
      // text stays as it is.
      console.error('Error rendering the preview:', error);
      this._blocks.reset();
      content = document.createElement('p');
      content.className = 'preview-failed';
      content.textContent = PREVIEW_FAILED;
    }
    // Only what changed is laid out again: a long preview re-rendered
    // whole on every key costs more than rendering it.
    if (content) replaceChangedChildren(this.previewContainer, content);
    // The pane's layout is part of the cost (in a long note it outweighs
    // rendering a block): laid out now, it is timed with the render and not
    // done again for the frame. After a render of every block the next
    // renders only those around a change: their cost is about the layout.
    const renderedAt = performance.now();
    void this.previewContainer.offsetHeight;
    const done = performance.now();
    this._renderMs = rendered === 'all' ? done - renderedAt : done - started;
    const missingDiagrams = this._missingDiagrams;
    this._lateHighlight.schedule(rendered ? this._blocks.added : undefined);
    if (missingDiagrams.length > 0 && !this._drawing) {
      this._drawing = true;
      diagrams.draw(missingDiagrams, dark).finally(() => {
        this._drawing = false;
        this._blocks?.invalidate();
        this._schedulePreview();
      });
    }
  }

  // Where a preview picture of the content directory loads from: the file
  // endpoint, or for SVG a blob of the bytes it answered, typed so the
  // browser draws it (null until that fetch is done; the preview is
  // rendered again then). Kept per path while the element shows the file.
  _pictureSrc(path) {
    if (!TYPED_PICTURES.test(path)) return fileUrl(this.apiUrl, path);
    const known = this._pictures.get(path);
    if (known !== undefined) return known;
    this._pictures.set(path, null);
    const pictures = this._pictures;
    fetch(fileUrl(this.apiUrl, path)).then((response) => (response.ok ? response.blob() : null)).then((blob) => {
      if (!blob || pictures !== this._pictures) return;
      pictures.set(path, URL.createObjectURL(new Blob([blob], { type: 'image/svg+xml' })));
      this._blocks?.invalidate();
      this._schedulePreview();
    }).catch(() => {});
    return null;
  }

  _forgetPictures() {
    for (const url of this._pictures.values()) if (url) URL.revokeObjectURL(url);
    this._pictures = new Map();
  }

  // "#anchor" scrolls the pane; a link into the content directory asks the
  // page (preview-link) before the element follows it. Clicks with a
  // modifier or another button are the browser's (a new tab, a new window).
  _onPreviewClick(event) {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !this.previewContainer.contains(link)) return;
    const href = link.getAttribute('href');
    if (href === null) {
      event.preventDefault();
      return;
    }
    if (href.startsWith('#')) {
      event.preventDefault();
      let hash = href.slice(1);
      try { hash = decodeURIComponent(hash); } catch { /* as written */ }
      anchorTarget(this.previewContainer, hash)?.scrollIntoView({ block: 'start' });
      return;
    }
    const path = link.getAttribute('data-path');
    if (path === null || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    const hashAt = href.indexOf('#');
    const detail = { path, folder: link.hasAttribute('data-folder'), hash: hashAt < 0 ? '' : decodeURIComponent(href.slice(hashAt + 1)) };
    const asked = new CustomEvent('preview-link', { detail, cancelable: true });
    if (this.dispatchEvent(asked)) window.location.assign(link.href);
  }

  _updatePreview() {
    if (!this.previewContainer) return;
    const show = this._previewShown();
    this.previewContainer.classList.toggle('hidden', !show);
    this.shadowRoot.getElementById('editor-pane')?.classList.toggle('hidden', this._editorPaneHidden());
    if (show) {
      this._schedulePreview();
    } else {
      this._lateHighlight.cancel();
      this._blocks.invalidate();
      this.previewContainer.replaceChildren();
    }
    if (this.editor) this.editor.refresh();
  }

  _cancelAutosave() {
    if (this._autosaveTimer !== null) {
      clearTimeout(this._autosaveTimer);
      this._autosaveTimer = null;
    }
  }

  _scheduleAutosave() {
    this._cancelAutosave();
    if (!this.useRpc || !this.fileSid || !this.editor || this._conflict || this.readOnly) return;
    if (!this._computeDirty()) return;
    this._autosaveTimer = setTimeout(() => {
      this._autosaveTimer = null;
      if (!this._isSaving && !this._conflict) this.save();
    }, AUTOSAVE_DELAY_MS);
  }

  // Whether the text differs from the baseline, cheaply when it can tell:
  // back at the saved point of the history, or a different line count.
  _computeDirty() {
    if (!this.editor || this.readOnly) return false;
    if (this._cleanGeneration !== null && this.editor.isClean(this._cleanGeneration)) return false;
    if (this.editor.lineCount() !== this._baselineLines) return true;
    return this.editor.getValue() !== this.originalContent;
  }

  _refreshDirty() {
    const dirty = this._computeDirty();
    if (dirty === this._dirty) return;
    this._dirty = dirty;
    this._dispatch('dirty-change', { path: this.path, dirty });
  }

  // The editor's current text becomes the baseline.
  _takeBaseline(raw) {
    this.originalContent = this.editor.getValue();
    this._baselineRaw = raw;
    this._baselineLines = this.editor.lineCount();
    this._cleanGeneration = this.editor.changeGeneration(true);
  }

  getValue() {
    return this.editor ? this.editor.getValue() : '';
  }

  setValue(text) {
    if (!this.editor) return;
    const value = text === null || text === undefined ? '' : String(text);
    this.editor.setValue(value);
    this._takeBaseline(value);
    this._refreshDirty();
  }

  isDirty() {
    return this._computeDirty();
  }

  // A fresh document (no undo into the previous file) with the mode of the
  // path and the line breaks of the text; it becomes the baseline.
  _setDocument(text, bom = false) {
    this._voice.documentReplaced();
    const doc = new CodeMirror.Doc(text, modeForPath(this.path).mode, null, lineSeparatorFor(text));
    this.editor.swapDoc(doc);
    this._bom = bom;
    this._encoding = 'utf-8';
    this._takeBaseline(text);
  }

  // The document's text becomes `text` in one undoable change, the cursor
  // and scroll position kept; false when the line breaks differ, which
  // needs a document of its own.
  _replaceText(text, bom) {
    const cm = this.editor;
    const doc = cm.getDoc();
    if ((doc.lineSep || null) !== lineSeparatorFor(text)) return false;
    const selections = doc.listSelections();
    const scroll = cm.getScrollInfo();
    cm.operation(() => {
      if (doc.getValue() !== text) {
        doc.replaceRange(text, CodeMirror.Pos(doc.firstLine(), 0), CodeMirror.Pos(doc.lastLine()), 'reload');
        doc.setSelections(selections.map((s) => ({ anchor: doc.clipPos(s.anchor), head: doc.clipPos(s.head) })));
      }
      this._bom = bom;
      this._takeBaseline(text);
    });
    cm.scrollTo(scroll.left, scroll.top);
    return true;
  }

  // Shows what a load found and reports it.
  _showLoaded(path, {
    kind, text = '', bom = false, size, etag = null, imageUrl = null, notice = null, keepHistory = false,
  }) {
    const readOnly = kind !== 'text' && kind !== 'new';
    this._loadedSize = size;
    this._etag = etag;
    this._isNew = kind === 'new';
    this._conflict = false;
    this._loadedPath = path;
    this._unloadedPath = null;
    if (!keepHistory || !this._replaceText(text, bom)) this._setDocument(text, bom);
    this._setState({ kind, readOnly, notice }, imageUrl);
    this._refreshDirty();
    this._dispatch('file-loaded', { path, size, readOnly, reason: readOnly ? notice : null, kind });
  }

  _showNew() {
    this._showLoaded(this.path, { kind: 'new', size: 0 });
  }

  // Nothing under this path, and the page wants to hear so: nothing is
  // editable until it starts a new file there (startNew).
  _showMissing(path) {
    this._showLoaded(path, { kind: 'missing', size: 0, notice: missingNotice(path) });
  }

  // The file's bytes as text, picture or notice.
  // reloading: the same file again; text replacing text keeps the undo
  // history, so what the editor held comes back with Ctrl+Z.
  _showBytes(path, bytes, etag, reloading = false) {
    const size = bytes.length;
    const file = classifyBytes(path, bytes);
    switch (file.kind) {
      case 'image': {
        const imageUrl = URL.createObjectURL(new Blob([bytes], { type: file.type }));
        this._showLoaded(path, { kind: 'image', size, etag, imageUrl, notice: imageNotice(size) });
        break;
      }
      case 'binary':
        this._showLoaded(path, { kind: 'binary', size, etag, notice: binaryNotice(size) });
        break;
      case 'too-large':
        this._showLoaded(path, { kind: 'too-large', text: file.text, size, etag, notice: TOO_LARGE_REASON });
        break;
      case 'legacy':
        this._showLoaded(path, { kind: 'legacy', text: file.text, size, etag, notice: LEGACY_NOTICE });
        break;
      default: {
        const keepHistory = reloading && this._state.kind === 'text';
        this._showLoaded(path, { kind: 'text', text: file.text, bom: file.bom, size, etag, keepHistory });
        break;
      }
    }
  }

  // An empty editor with the reason, saving refused: whatever it held was
  // another file's, or this file's before the failed load.
  _showFailure(path, error) {
    this._loadedPath = null;
    this._unloadedPath = path;
    this._etag = null;
    this._isNew = false;
    this._setDocument('');
    this._setState({ kind: 'error', readOnly: true, notice: error });
    this._refreshDirty();
  }

  async loadFile() {
    const path = this.path;
    if (!path || !this.editor) return;
    const seq = ++this._loadSeq;
    const current = () => seq === this._loadSeq && path === this.path;
    const rpc = this.useRpc;
    // Reloading the file it shows keeps its text until the answer; another
    // file's text goes at once, so nothing is typed into it or saved under
    // this path meanwhile.
    const reloading = this._loadedPath === path && !rpc;
    if (!reloading) {
      this._unloadedPath = path;
      this._loadedPath = null;
      this._setDocument('');
      this._setState({ kind: 'loading', readOnly: true, notice: null });
      this._refreshDirty();
    }
    try {
      if (rpc) {
        if (!this.fileSid) {
          this._showNew();
          return;
        }
        const result = await this._rpc('fileservice.read_content', { file_sid: this.fileSid });
        if (!result || typeof result.content !== 'string') {
          throw new Error('The file service returned no content');
        }
        if (current()) this._showBytes(path, base64ToBytes(result.content), null);
        return;
      }
      // This build always starts the query itself, also after an
      // api-url that carries one.
      const response = await fetch(`${this.apiUrl}?${pathQuery(path)}`);
      if (response.status === 404) {
        if (!current()) return;
        if (this.missingFile === 'not-found') this._showMissing(path);
        else this._showNew();
        return;
      }
      if (!response.ok) throw new Error(await refusalReason(response));
      const bytes = new Uint8Array(await response.arrayBuffer());
      if (current()) this._showBytes(path, bytes, response.headers.get('ETag'), reloading);
    } catch (error) {
      console.error('Error loading file:', error);
      if (!current()) return;
      const message = loadFailure(errorText(error));
      // A failed reload leaves the file's own text and edits as they were.
      if (!reloading) this._showFailure(path, message);
      this._dispatch('file-load-error', { path, error: message });
    }
  }

  // The file again from the server; unsaved edits are dropped.
  reload() {
    if (this.useRpc && !this.fileSid) return Promise.resolve();
    return this.loadFile();
  }

  // Back to the loaded (or last saved) text.
  discard() {
    if (!this.editor || !this._computeDirty()) return;
    this.editor.setValue(this.originalContent);
    this._cleanGeneration = this.editor.changeGeneration(true);
    this._refreshDirty();
    this._scheduleAutosave();
  }

  // `text` (unsaved text kept from before) replaces the editor's in one
  // undoable change; the loaded version stays the baseline, so it is
  // unsaved, and a save is checked against what is on disk now.
  restoreText(text) {
    if (!this.editor || this.readOnly) return;
    const doc = this.editor.getDoc();
    doc.replaceRange(String(text), CodeMirror.Pos(doc.firstLine(), 0), CodeMirror.Pos(doc.lastLine()), 'restore');
  }

  // The user keeps the editor's text over the version on disk tagged
  // `etag`, which they were shown: the next save replaces that version
  // without asking, and is refused only if the file changes again.
  keepOver(etag) {
    if (!this.editor || this.readOnly || !etag) return;
    this._etag = etag;
    this._isNew = false;
    this._conflict = false;
  }

  // The file is gone from disk and its text is dropped: the editor empties
  // in one undoable change (Ctrl+Z brings the text back) and holds a file
  // not on disk, which a save creates only if the name is still free.
  discardDeleted() {
    if (!this.editor || this.readOnly) return;
    const doc = this.editor.getDoc();
    this.editor.operation(() => {
      doc.replaceRange('', CodeMirror.Pos(doc.firstLine(), 0), CodeMirror.Pos(doc.lastLine()), 'discard');
      this._baselineRaw = '';
      this._takeBaseline('');
    });
    this._etag = null;
    this._isNew = true;
    this._conflict = false;
    this._refreshDirty();
  }

  // An empty editor for `path`, a file that does not exist yet: nothing is
  // asked of the server, and the first save creates it only if it still
  // does not exist.
  startNew(path) {
    const value = path === null || path === undefined ? '' : String(path);
    ++this._loadSeq;
    this._newPath = value;
    if (this.useRpc) this.removeAttribute('file-sid');
    this.setAttribute('path', value);
    if (this.editor) this._showNew();
  }

  // The file shown is now named `path` (renamed or moved on the server):
  // only the name changes. The mode follows the new extension; the text,
  // unsaved edits, undo history and the version a save is checked against
  // stay, so the next save goes to the new path only.
  renameTo(path) {
    const value = path === null || path === undefined ? '' : String(path);
    const previous = this.path;
    if (value === previous) return;
    this._setPathQuietly(value);
    if (this._newPath !== null && this._newPath === previous) this._newPath = value;
    if (this._loadedPath === previous) this._loadedPath = value;
    if (this._unloadedPath === previous) this._unloadedPath = value;
    if (!this.editor) return;
    this.editor.setOption('mode', modeForPath(value).mode);
    this._updatePreview();
  }

  // No file open: an empty, read-only editor without a path. Whatever was
  // typed is dropped (the page asks first), so only dirty-change reports it.
  close() {
    ++this._loadSeq;
    this._file = {};
    this._forgetPictures();
    this._newPath = null;
    this._loadedPath = null;
    this._unloadedPath = null;
    this._etag = null;
    this._isNew = false;
    this._conflict = false;
    this._cancelAutosave();
    const closed = { kind: 'none', readOnly: true, notice: null };
    if (this.editor) {
      this._setDocument('');
      this._setState(closed);
      this._refreshDirty();
    } else {
      this._state = closed;
    }
    if (this.useRpc) this.removeAttribute('file-sid');
    this._setPathQuietly(null);
  }

  // Sets (or, with null, removes) the path attribute without the load a
  // new path starts.
  _setPathQuietly(value) {
    this._renaming = true;
    try {
      this._setAttribute('path', value);
    } finally {
      this._renaming = false;
    }
  }

  // The dialogs of the search and go-to-line keys, for pages that offer
  // them as buttons too (touch screens have no Ctrl-F).
  find() { this._command('find'); }
  replace() { this._command('replace'); }
  jumpToLine() { this._command('jumpToLine'); }

  goToLine(line, column = 0) {
    if (!this.editor || this._state.kind === 'image') return;
    const at = { line: Math.max(0, line - 1), ch: Math.max(0, column) };
    this.editor.setCursor(at);
    const height = this.editor.getScrollInfo().clientHeight;
    this.editor.scrollIntoView(at, Math.floor(height / 2));
    this.editor.focus();
  }

  // Not while a picture is shown: the editor and its dialogs are hidden.
  _command(name) {
    if (this.editor && this._state.kind !== 'image') this.editor.execCommand(name);
  }

  // What the file must still be for a save to replace it. overwrite: any
  // version, as long as a file is there (nothing is re-created); create:
  // only if nothing is there.
  _saveCondition({ overwrite, create }) {
    if (create) return { ifNoneMatch: '*' };
    if (overwrite) return this._isNew ? {} : { ifMatch: '*' };
    if (this._isNew) return { ifNoneMatch: '*' };
    if (this._etag) return { ifMatch: this._etag };
    return {};
  }

  // A save asked for while another runs waits for it (save-queue.js); one
  // for a file the editor no longer shows by then is dropped.
  save(options = {}) {
    if (!this.path || !this.editor) return Promise.resolve(false);
    const seq = this._loadSeq;
    const file = this._file;
    return this._saves.run(() => {
      if (seq !== this._loadSeq || file !== this._file) return false;
      return this._saveNow(options);
    });
  }

  get _isSaving() { return this._saves.busy; }

  async _saveNow({ overwrite = false, create = false } = {}) {
    const path = this.path;
    // Without an editor there is no text to save, and saving the empty
    // string would wipe the file.
    if (!path || !this.editor) return false;
    const refusal = this._saveRefusal(path);
    if (refusal) {
      this._dispatch('file-save-error', { path, error: refusal });
      return false;
    }
    const seq = this._loadSeq;
    const file = this._file;
    // Still the file this save started with (perhaps renamed meanwhile).
    const sameFile = () => seq === this._loadSeq && file === this._file;
    this._dispatch('file-saving', { path });
    const text = this.editor.getValue();
    const raw = text === this.originalContent ? this._baselineRaw : text;
    let etag = null;
    try {
      const bytes = this._encodeForSave(raw);
      if (bytes.length > MAX_EDIT_BYTES) {
        throw new Error(saveFailure(`File too large (${bytes.length} bytes; at most 8 MiB)`));
      }
      if (this.useRpc) {
        await this._rpcSave(path, bytes);
      } else {
        const response = await fetch(`${this.apiUrl}?${pathQuery(path)}`,
          saveRequest(bytes, this._saveCondition({ overwrite, create })))
          .catch((error) => { throw new Error(saveFailure(errorText(error))); });
        if (response.status === STATUS_CONFLICT) {
          const reason = await refusalReason(response);
          if (sameFile()) this._conflict = true;
          this._dispatch('file-save-error', { path, error: saveFailure(reason) });
          this._dispatch('file-save-conflict', { path });
          return false;
        }
        if (!response.ok) throw new Error(saveFailure(await refusalReason(response)));
        etag = response.headers.get('ETag');
      }
    } catch (error) {
      console.error('Error saving file:', error);
      this._dispatch('file-save-error', { path, error: errorText(error) });
      return false;
    }
    // A file loaded while the request ran has its own baseline.
    if (sameFile()) {
      this._acceptSaved(text, raw, etag);
    }
    // current: the editor still holds exactly what was saved.
    this._dispatch('file-saved', { path, size: text.length, current: this.getValue() === text });
    // Edits made while the request ran met a running save and were not
    // scheduled; give them their own auto-save once it has finished.
    queueMicrotask(() => this._scheduleAutosave());
    return true;
  }

  // The bytes a save writes: UTF-8 (with the byte order mark the file had),
  // or the file's own legacy encoding, refused with the reason before
  // anything is sent when the text holds a character it cannot hold.
  _encodeForSave(raw) {
    if (this._encoding !== LEGACY_ENCODING) return new TextEncoder().encode(this._bom ? BOM + raw : raw);
    const encoded = encodeLatin1(raw);
    if (encoded.refused) throw new Error(saveFailure(encoded.refused));
    return encoded.bytes;
  }

  // A file shown read-only as Latin-1 (Windows-1252) becomes editable; its
  // saves write that encoding. Reported as a fresh file-loaded.
  openAsLatin1() {
    if (this._state.kind !== 'legacy' || !this.editor) return;
    this._encoding = LEGACY_ENCODING;
    this._setState({ kind: 'text', readOnly: false, notice: LEGACY_EDITING_NOTICE });
    this._refreshDirty();
    this._dispatch('file-loaded', {
      path: this.path, size: this._loadedSize, readOnly: false, reason: null, kind: 'text', encoding: LEGACY_ENCODING,
    });
  }

  _saveRefusal(path) {
    if (this._state.kind === 'missing') return SAVE_REFUSED_MISSING;
    if (this._unloadedPath === path) {
      return this._state.kind === 'loading' ? SAVE_REFUSED_LOADING : SAVE_REFUSED_UNLOADED;
    }
    if (this.readOnly) return SAVE_REFUSED_READ_ONLY;
    return null;
  }

  // The file now holds `raw`, which the editor showed as `text`. Typing may
  // have gone on meanwhile: the baseline moves to `text`, and the editor
  // stays dirty if it differs.
  _acceptSaved(text, raw, etag) {
    const unchanged = this.editor.getValue() === text;
    this.originalContent = text;
    this._baselineRaw = raw;
    this._baselineLines = this.editor.getDoc().splitLines(text).length;
    this._cleanGeneration = unchanged ? this.editor.changeGeneration(true) : null;
    this._etag = etag;
    this._isNew = false;
    this._conflict = false;
    this._refreshDirty();
  }

  async _rpcSave(path, bytes) {
    let fileSid = this.fileSid;
    if (!fileSid) {
      console.log('[Editor] Creating new file via init_upload:', path);
      const result = await this._rpc('fileservice.init_upload', {
        request: {
          parent_sid: this.parentSid || null,
          filename: path.split('/').pop(),
          mime_type: mimeTypeForPath(path),
          size: bytes.length,
          checksum: '',
        },
      });
      fileSid = result && result.file_sid;
      if (typeof fileSid !== 'string' || fileSid === '') {
        throw new Error('The file service returned no file_sid');
      }
      this.fileSid = fileSid;
      console.log('[Editor] File created with SID:', fileSid);
    }
    await this._rpc('fileservice.write_content', {
      file_sid: fileSid,
      content: bytesToBase64(bytes),
    });
  }

  async _rpc(method, params) {
    this._rpcId += 1;
    const response = await fetch(this.rpcUrl, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ jsonrpc: '2.0', id: String(this._rpcId), method, params }),
    });
    const answer = await response.json();
    if (answer === null || typeof answer !== 'object') {
      throw new Error('RPC error');
    }
    if (answer.error !== undefined && answer.error !== null) {
      throw new Error((answer.error && answer.error.message) || 'RPC error');
    }
    return answer.result;
  }

  _dispatch(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }
}

// Safe to run twice (two copies of the script, or the other build of the
// element loaded first): the first definition stays.
export function defineCodeEditor() {
  if (!customElements.get('code-editor')) {
    customElements.define('code-editor', CodeEditorComponent);
  }
}
