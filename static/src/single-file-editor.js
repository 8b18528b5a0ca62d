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
// Read-only property: useRpc.
// Methods: getValue(), setValue(text), isDirty(), save() -> Promise<boolean>,
//   loadFile() -> Promise.
// Events (CustomEvent, not bubbling), detail:
//   file-saving      { path }
//   file-saved       { path, size }   size in UTF-16 code units
//   file-save-error  { path, error }
// Ctrl/Cmd+S saves. Only RPC mode with a file-sid saves by itself, 1 s after
// the last change.

import CodeMirror from './codemirror.js';
import { isDark, isMarkdownPath, modeForPath } from './editor-modes.js';
import { editorOptions, isSaveShortcut } from './editor-setup.js';
import {
  DEFAULT_API_URL, errorText, loadFailure, pathQuery, SAVE_REFUSED_UNLOADED, saveFailure, saveRequest,
} from './file-service.js';
import { configureMarkdown, renderMarkdown } from './markdown.js';
import { mimeTypeForPath } from './mime-types.js';
import { base64ToText, bytesToBase64 } from './encoding.js';
import { shadowStyles } from './styles.js';

const MAX_SAVE_BYTES = 7 * 1024 * 1024;
const AUTOSAVE_DELAY_MS = 1000;

const template = document.createElement('template');
template.innerHTML = `
<style></style>
<div class="editor-container">
  <div class="editor-pane"><textarea id="code"></textarea></div>
  <div class="preview-pane" id="preview"></div>
</div>`;

export class CodeEditorComponent extends HTMLElement {
  static get observedAttributes() {
    return ['path', 'file-sid', 'parent-sid', 'api-url', 'rpc-url', 'theme', 'preview'];
  }

  constructor() {
    super();
    this.attachShadow({ mode: 'open' });
    this.editor = null;
    this.originalContent = '';
    this.previewContainer = null;
    this.resourcesLoaded = false;
    this._rpcId = 0;
    this._autosaveTimer = null;
    this._isSaving = false;
    this._connected = false;
    this._listening = false;
    // Bumped by every load, so an answer that arrives after a newer load
    // started (a quick switch between files) is dropped instead of showing
    // one file's text under another file's path.
    this._loadSeq = 0;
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

  get preview() { return this.getAttribute('preview') === 'true'; }
  set preview(value) { this.setAttribute('preview', String(value)); }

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
    if (this.path) await this.loadFile();
  }

  attributeChangedCallback(name, oldValue, newValue) {
    if (oldValue === newValue) return;
    switch (name) {
      case 'path':
        if (this.editor && (!this.useRpc || this.fileSid)) this.loadFile();
        break;
      case 'theme':
        if (this.editor) this._switchTheme();
        break;
      case 'preview':
        this._updatePreview();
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
    content.getElementById('preview').classList.toggle('hidden', !(this._isMarkdown() && this.preview));
    this.shadowRoot.replaceChildren(content);
  }

  _createEditor(initialText) {
    const textarea = this.shadowRoot.getElementById('code');
    // Handed over through the text area, so creating the editor is no change
    // of the text and arms no auto-save.
    textarea.value = initialText;
    this.editor = CodeMirror.fromTextArea(textarea, { ...editorOptions(this), styleActiveLine: true });
    this.previewContainer = this.shadowRoot.getElementById('preview');
    this.editor.on('change', () => {
      if (this._isMarkdown() && this.preview) this._renderPreview();
      this._scheduleAutosave();
    });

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
    this._render();
    this._createEditor(text);
    this.editor.setSelections(selections);
    this.editor.scrollTo(scroll.left, scroll.top);
    if (focused) this.editor.focus();
    this._updatePreview();
  }

  _renderPreview() {
    if (!this.previewContainer || !this.editor) return;
    this.previewContainer.replaceChildren(renderMarkdown(this.editor.getValue()));
  }

  _updatePreview() {
    if (!this.previewContainer) return;
    const show = this._isMarkdown() && this.preview;
    this.previewContainer.classList.toggle('hidden', !show);
    if (show) this._renderPreview();
    if (this.editor) this.editor.refresh();
  }

  _scheduleAutosave() {
    if (this._autosaveTimer !== null) {
      clearTimeout(this._autosaveTimer);
      this._autosaveTimer = null;
    }
    if (!this.useRpc || !this.fileSid || !this.editor) return;
    if (this.editor.getValue() === this.originalContent) return;
    this._autosaveTimer = setTimeout(() => {
      this._autosaveTimer = null;
      if (!this._isSaving) this.save();
    }, AUTOSAVE_DELAY_MS);
  }

  getValue() {
    return this.editor ? this.editor.getValue() : '';
  }

  setValue(text) {
    if (!this.editor) return;
    const value = text === null || text === undefined ? '' : String(text);
    this.originalContent = value;
    this.editor.setValue(value);
  }

  isDirty() {
    return !!this.editor && this.editor.getValue() !== this.originalContent;
  }

  // The loaded text becomes baseline and editor text alike; the mode and the
  // preview follow the path also for a new (empty) file.
  _showLoaded(text) {
    this.originalContent = text;
    this._loadedPath = this.path;
    this._unloadedPath = null;
    if (this.editor) {
      this.editor.setValue(text);
      // Undo must not bring back the previous file's text into this one.
      this.editor.clearHistory();
      this.editor.setOption('mode', modeForPath(this.path).mode);
    }
    this._updatePreview();
  }

  async loadFile() {
    const path = this.path;
    if (!path) return;
    const seq = ++this._loadSeq;
    const current = () => seq === this._loadSeq && path === this.path;
    const rpc = this.useRpc;
    try {
      let text;
      if (rpc) {
        if (!this.fileSid) {
          this._showLoaded('');
          return;
        }
        const result = await this._rpc('fileservice.read_content', { file_sid: this.fileSid });
        if (!result || typeof result.content !== 'string') {
          throw new Error('The file service returned no content');
        }
        text = base64ToText(result.content);
      } else {
        // This build always starts the query itself, also after an
        // api-url that carries one.
        const response = await fetch(`${this.apiUrl}?${pathQuery(path)}`);
        if (response.status === 404) {
          if (current()) this._showLoaded('');
          return;
        }
        if (!response.ok) throw new Error(loadFailure(response.statusText));
        text = await response.text();
      }
      if (current()) this._showLoaded(text);
    } catch (error) {
      console.error('Error loading file:', error);
      if (!current()) return;
      // Unless the editor already held this file's text, it now holds
      // another file's (or, in RPC mode, none): saving it would overwrite
      // the file, so save() refuses until the path loads.
      const held = this._loadedPath === path && !rpc;
      if (rpc) this._showLoaded('');
      if (!held) this._unloadedPath = path;
    }
  }

  async save() {
    const path = this.path;
    // Without an editor there is no text to save, and saving the empty
    // string would wipe the file.
    if (!path || this._isSaving || !this.editor) return false;
    if (this._unloadedPath === path) {
      this._dispatch('file-save-error', { path, error: SAVE_REFUSED_UNLOADED });
      return false;
    }
    this._isSaving = true;
    const seq = this._loadSeq;
    this._dispatch('file-saving', { path });
    const text = this.editor.getValue();
    try {
      const bytes = new TextEncoder().encode(text);
      if (bytes.length > MAX_SAVE_BYTES) {
        throw new Error('File too large (' + (bytes.length / 1048576).toFixed(1) +
          'MB). Maximum allowed size is ' + 7 + 'MB.');
      }
      if (this.useRpc) {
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
      } else {
        const response = await fetch(`${this.apiUrl}?${pathQuery(path)}`, saveRequest(text));
        if (!response.ok) throw new Error(saveFailure(response.statusText));
      }
    } catch (error) {
      console.error('Error saving file:', error);
      this._isSaving = false;
      this._dispatch('file-save-error', { path, error: errorText(error) });
      return false;
    }
    // A file loaded while the request ran has its own baseline.
    if (seq === this._loadSeq && path === this.path) this.originalContent = text;
    this._isSaving = false;
    this._dispatch('file-saved', { path, size: text.length });
    // Edits made while the request ran met a running save and were not
    // scheduled; give them their own auto-save now.
    this._scheduleAutosave();
    return true;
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
