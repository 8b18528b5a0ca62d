// <code-editor>, CDN build: a CodeMirror editor for one file of the content
// directory with a side-by-side preview and dictation. The libraries are not
// part of this script; the first element to connect fetches them from the
// CDN (loader.js) and every later one reuses them.
//
// Attributes: path, api-url (default "/api/file"), theme ("dark", "light",
// "auto"), preview ("true" turns it on).
// Events (not bubbling): "file-saved" {path, content},
// "voice-state-change" {state, message, isRecording}.

import { isDark, isMarkdownPath, modeForPath } from '../editor-modes.js';
import { editorOptions, isSaveShortcut } from '../editor-setup.js';
import {
  DEFAULT_API_URL, errorText, fileUrl, loadFailure, refusalReason, SAVE_REFUSED_UNLOADED, saveFailure,
  saveRequest, statusLine,
} from '../file-service.js';
import { VoiceRecorder } from '../voice-recorder.js';
import {
  addStylesheets, applyHighlightStyle, loadEditorScripts, loadLibraryScripts,
} from './loader.js';
import { configureMarkdown, mermaidTheme, renderPreview } from './preview.js';
import {
  contextMenuPosition, nextTheme, transcriptionInsertion, VOICE_ACTIONS, voiceContext,
} from './helpers.js';
import { elementStyles } from './styles.js';

const AUTO_SAVE_DELAY_MS = 1500;
const MESSAGE_MS = 3000;
const LONG_PRESS_MS = 500;
const REMEASURE_MS = 10;

// Constant markup only: every text that comes from a file, the network or
// the user is set with textContent later.
const CONTENT = `
<div class="editor-container">
  <div class="toolbar">
    <div class="toolbar-group">
      <button type="button" id="btn-save" class="primary" title="Save (Ctrl+S)">Save</button>
      <button type="button" id="btn-reload" title="Reload from server">Reload</button>
    </div>
    <div class="toolbar-separator"></div>
    <div class="toolbar-group">
      <button type="button" id="btn-preview" title="Toggle side-by-side preview">Preview</button>
    </div>
    <div class="toolbar-separator"></div>
    <div class="toolbar-group voice-dropdown">
      <button type="button" id="btn-voice" title="Voice transcription (click to toggle, hold for options)">Voice</button>
      <div id="voice-dropdown" class="voice-dropdown-menu">
        <div class="voice-dropdown-item" data-mode="transcribe" data-style="">Transcribe</div>
        <div class="voice-dropdown-item" data-mode="enhance" data-style="spellcheck">Spellcheck</div>
        <div class="voice-dropdown-item" data-mode="enhance" data-style="prose">Prose</div>
        <div class="voice-dropdown-item" data-mode="enhance" data-style="technical">Technical</div>
      </div>
    </div>
    <div class="toolbar-separator"></div>
    <div class="toolbar-group">
      <button type="button" id="btn-theme" title="Toggle theme">Theme</button>
    </div>
  </div>
  <div id="main-content" class="main-content editor-only">
    <div id="editor-wrapper" class="editor-wrapper"><div class="editor-loading">Loading editor...</div></div>
    <div id="preview" class="preview"></div>
  </div>
  <div class="status-bar">
    <div class="status-left">
      <span id="status-file" class="status-file">No file loaded</span>
      <span id="status-dirty" class="status-dirty" hidden>*</span>
      <span id="voice-status" class="voice-status" hidden><span class="voice-status-dot"></span><span id="voice-status-text" class="voice-status-text">Recording</span></span>
    </div>
    <div class="status-right">
      <span id="status-mode" class="status-mode">markdown</span>
      <span id="status-position" class="status-position">Ln 1, Col 1</span>
    </div>
  </div>
</div>
<div id="context-menu" class="context-menu" hidden>
  <div class="context-menu-item" data-action="save">Save</div>
  <div class="context-menu-item" data-action="reload">Reload</div>
  <div class="context-menu-divider"></div>
  <div class="context-menu-item" data-action="cut">Cut</div>
  <div class="context-menu-item" data-action="copy">Copy</div>
  <div class="context-menu-item" data-action="paste">Paste</div>
  <div class="context-menu-divider"></div>
  <div class="context-menu-item" data-action="selectAll">Select All</div>
  <div class="context-menu-divider"></div>
  <div class="context-menu-heading">Voice</div>
  <div class="context-menu-item" data-action="voice-transcribe">Transcribe</div>
  <div class="context-menu-item" data-action="voice-spellcheck">Spellcheck</div>
  <div class="context-menu-item" data-action="voice-prose">Prose</div>
  <div class="context-menu-item" data-action="voice-technical">Technical</div>
</div>`;

export class CodeEditorComponent extends HTMLElement {
  static get observedAttributes() {
    return ['path', 'api-url', 'theme', 'preview'];
  }

  constructor() {
    super();
    this.attachShadow({ mode: 'open' });
    this._editor = null;
    this._content = '';
    this._isDirty = false;
    this._previewMode = false;
    this._autoSaveTimer = null;
    this._autoSaveDelay = AUTO_SAVE_DELAY_MS;
    this._voiceRecorder = null;
    this._isRecording = false;

    this._voiceLabel = 'Recording';
    this._rendered = false;
    this._saving = false;
    this._messageTimer = null;
    this._longPressTimer = null;
    // Bumped at every connection and disconnection, so that libraries that
    // finish loading after a disconnection create no editor.
    this._connection = 0;
  }

  // --- attributes and properties ---

  get path() { return this.getAttribute('path') || ''; }
  set path(value) { this.setAttribute('path', value); }
  get apiUrl() { return this.getAttribute('api-url') || DEFAULT_API_URL; }
  get theme() { return this.getAttribute('theme') || 'auto'; }
  set theme(value) { this.setAttribute('theme', value); }
  get preview() { return this.getAttribute('preview') === 'true'; }
  set preview(value) { this.setAttribute('preview', String(value)); }
  get isRecording() { return this._isRecording; }

  attributeChangedCallback(name, oldValue, newValue) {
    if (oldValue === newValue) return;
    if (name === 'path') {
      if (this._editor && newValue) this.loadFile();
    } else if (name === 'theme') {
      if (this._editor) this._switchTheme();
    } else if (name === 'preview') {
      this._previewMode = newValue === 'true';
      if (this._rendered) {
        this._applyLayout();
        if (this._previewMode) this._renderPreview();
      }
    }
  }

  // --- lifecycle ---

  connectedCallback() {
    const connection = ++this._connection;
    this._render();
    this._loadLibraries().then((loaded) => {
      if (!loaded || connection !== this._connection || !this.isConnected) return;
      this._createEditor(this._content);
      if (this.path) this.loadFile();
    });
  }

  disconnectedCallback() {
    this._connection++;
    this._editor = null;
    clearTimeout(this._autoSaveTimer);
    this._autoSaveTimer = null;
    if (this._voiceRecorder) {
      this._voiceRecorder.cleanup();
      this._voiceRecorder = null;
    }
    // The released recorder reports nothing more, so nothing else would
    // clear the flag.
    this._isRecording = false;
    this._voiceIndicator = false;
  }

  async _loadLibraries() {
    const root = this.shadowRoot;
    addStylesheets(root);
    applyHighlightStyle(root, isDark(this));
    try {
      await loadLibraryScripts();
    } catch (error) {
      console.error('CodeEditor:', errorText(error));
      return false;
    }
    const { mermaid, marked, hljs } = globalThis;
    if (mermaid) mermaid.initialize({ startOnLoad: false, theme: mermaidTheme(isDark(this)) });
    if (marked && hljs) configureMarkdown(marked, hljs);
    await loadEditorScripts();
    return true;
  }

  // --- rendering ---

  _$(id) {
    return this.shadowRoot.getElementById(id);
  }

  _render() {
    const root = this.shadowRoot;
    const dark = isDark(this);
    // The library stylesheets stay; everything else is rebuilt.
    for (const node of [...root.childNodes]) {
      if (!(node.nodeName === 'LINK' && node.dataset.library !== undefined)) node.remove();
    }
    const style = document.createElement('style');
    style.textContent = elementStyles(dark);
    const template = document.createElement('template');
    template.innerHTML = CONTENT;
    root.append(style, template.content);
    applyHighlightStyle(root, dark);

    this._wireContent();
    if (!this._rendered) {
      this._rendered = true;
      this._wireOnce();
    }
    if (!this._voiceRecorder) this._voiceRecorder = this._createRecorder();
    this._applyLayout();
    this._updateStatusBar();
    this._showVoiceState(this._voiceIndicator === true);
  }

  _wireContent() {
    this._$('btn-save').addEventListener('click', () => this.saveFile());
    this._$('btn-reload').addEventListener('click', () => this.loadFile());
    this._$('btn-preview').addEventListener('click', () => this.togglePreview());
    this._$('btn-theme').addEventListener('click', () => this.toggleTheme());

    const voice = this._$('btn-voice');
    const menu = this._$('voice-dropdown');
    const cancelLongPress = () => {
      clearTimeout(this._longPressTimer);
      this._longPressTimer = null;
    };
    voice.addEventListener('mousedown', () => {
      cancelLongPress();
      this._longPressTimer = setTimeout(() => {
        this._longPressTimer = null;
        menu.classList.add('show');
      }, LONG_PRESS_MS);
    });
    voice.addEventListener('mouseup', cancelLongPress);
    voice.addEventListener('mouseleave', cancelLongPress);
    voice.addEventListener('click', () => {
      if (!menu.classList.contains('show')) this.toggleVoiceRecording();
    });
    for (const item of menu.querySelectorAll('.voice-dropdown-item')) {
      item.addEventListener('click', (event) => {
        event.stopPropagation();
        for (const other of menu.querySelectorAll('.voice-dropdown-item')) {
          other.classList.toggle('active', other === item);
        }
        if (this._voiceRecorder) {
          this._voiceRecorder.setMode(item.dataset.mode);
          this._voiceRecorder.setStyle(item.dataset.style);
        }
        menu.classList.remove('show');
        if (!this._isRecording) this.startVoice();
      });
    }

    const contextMenu = this._$('context-menu');
    this._$('editor-wrapper').addEventListener('contextmenu', (event) => {
      event.preventDefault();
      const { left, top } = contextMenuPosition(event.clientX, event.clientY, this.getBoundingClientRect());
      contextMenu.style.left = `${left}px`;
      contextMenu.style.top = `${top}px`;
      contextMenu.hidden = false;
    });
    for (const item of contextMenu.querySelectorAll('.context-menu-item')) {
      item.addEventListener('click', (event) => {
        event.stopPropagation();
        contextMenu.hidden = true;
        if (this._editor) this._runAction(item.dataset.action);
      });
    }
  }

  // Listeners that outlive re-renders: they always look up the current
  // content.
  _wireOnce() {
    this.addEventListener('keydown', (event) => {
      if (isSaveShortcut(event)) {
        event.preventDefault();
        this.saveFile();
      }
    });
    this.shadowRoot.addEventListener('click', (event) => {
      const contextMenu = this._$('context-menu');
      if (contextMenu && !event.composedPath().includes(contextMenu)) contextMenu.hidden = true;
    });
    document.addEventListener('click', (event) => {
      const contextMenu = this._$('context-menu');
      if (contextMenu) contextMenu.hidden = true;
      const menu = this._$('voice-dropdown');
      const voice = this._$('btn-voice');
      const path = event.composedPath();
      if (menu && !path.includes(menu) && !path.includes(voice)) menu.classList.remove('show');
    });
  }

  async _runAction(action) {
    const editor = this._editor;
    switch (action) {
      case 'save': this.saveFile(); return;
      case 'reload': this.loadFile(); return;
      case 'selectAll': editor.execCommand('selectAll'); return;
      case 'cut':
      case 'copy': {
        const selected = editor.getSelection();
        if (!selected) return;
        try {
          await navigator.clipboard.writeText(selected);
        } catch (error) {
          console.warn('CodeEditor: clipboard write refused:', errorText(error));
          return;
        }
        if (action === 'cut') editor.replaceSelection('');
        return;
      }
      case 'paste': {
        let text;
        try {
          text = await navigator.clipboard.readText();
        } catch {
          return;
        }
        if (text) editor.replaceSelection(text);
        return;
      }
      default: {
        const choice = VOICE_ACTIONS[action];
        if (!choice || !this._voiceRecorder) return;
        this._voiceRecorder.setMode(choice[0]);
        this._voiceRecorder.setStyle(choice[1]);
        this.toggleVoiceRecording();
      }
    }
  }

  // --- editor ---

  _createEditor(text) {
    const wrapper = this._$('editor-wrapper');
    const textarea = document.createElement('textarea');
    // Given as the initial value, so creating the editor is not a change.
    textarea.value = text;
    wrapper.replaceChildren(textarea);
    const editor = globalThis.CodeMirror.fromTextArea(textarea, { ...editorOptions(this), autofocus: true });
    editor.on('change', () => {
      if (this._editor !== editor) return;
      this._isDirty = true;
      this._updateStatusBar();
      if (this._previewMode) this._renderPreview();
      this._armAutoSave();
    });
    editor.on('cursorActivity', () => {
      if (this._editor !== editor) return;
      const cursor = editor.getCursor();
      this._$('status-position').textContent = `Ln ${cursor.line + 1}, Col ${cursor.ch + 1}`;
    });
    this._editor = editor;
    this._updateStatusBar();
    return editor;
  }

  _armAutoSave() {
    clearTimeout(this._autoSaveTimer);
    this._autoSaveTimer = setTimeout(() => {
      this._autoSaveTimer = null;
      if (this._isDirty && this.path) this.saveFile();
    }, this._autoSaveDelay);
  }

  // The new editor takes over the old one's text, cursor and dirty state:
  // a theme switch is only a change of colours, and a pending auto-save
  // stays pending.
  _switchTheme() {
    const old = this._editor;
    const text = old.getValue();
    const cursor = old.getCursor();
    this._editor = null;
    this._render();
    const editor = this._createEditor(text);
    editor.setCursor(cursor);
    this._updateStatusBar();
    if (this._previewMode) this._renderPreview();
  }

  // Puts loaded text into the editor: not an edit, so neither dirty nor
  // auto-saved.
  _fillEditor(text) {
    const editor = this._editor;
    if (!editor) return;
    editor.setOption('mode', modeForPath(this.path).mode);
    editor.setValue(text);
    clearTimeout(this._autoSaveTimer);
    this._autoSaveTimer = null;
  }

  // --- status bar ---

  _updateStatusBar() {
    const file = this._$('status-file');
    if (!file) return;
    file.textContent = this.path || 'No file loaded';
    file.classList.remove('status-success', 'status-error', 'status-info');
    const dirty = this._$('status-dirty');
    dirty.hidden = !this._isDirty;
    dirty.title = this._isDirty ? 'Unsaved changes' : '';
    this._$('status-mode').textContent = modeForPath(this.path).modeName;
  }

  _showProgress(text) {
    const file = this._$('status-file');
    if (!file) return;
    file.classList.remove('status-success', 'status-error', 'status-info');
    file.textContent = text;
  }

  _showMessage(text, kind) {
    if (kind === 'error') console.error('CodeEditor:', text);
    const file = this._$('status-file');
    if (!file) return;
    file.textContent = text;
    file.classList.remove('status-success', 'status-error', 'status-info');
    file.classList.add(`status-${kind}`);
    clearTimeout(this._messageTimer);
    this._messageTimer = setTimeout(() => {
      this._messageTimer = null;
      this._updateStatusBar();
    }, MESSAGE_MS);
  }

  // --- files ---

  // Unless the editor already held this path's text, it holds another
  // file's: saving it would overwrite the file, so saveFile refuses until
  // the path loads.
  _loadFailed(path) {
    if (path === this.path && this._loadedPath !== path) this._unloadedPath = path;
  }

  async loadFile() {
    const path = this.path;
    if (!path) {
      this._showMessage('No file path specified', 'error');
      return;
    }
    this._showProgress(`Loading ${path}...`);
    let response;
    let text = '';
    try {
      response = await fetch(fileUrl(this.apiUrl, path), { headers: { Accept: 'text/plain' } });
      if (response.ok) text = await response.text();
    } catch (error) {
      this._loadFailed(path);
      this._showMessage(loadFailure(errorText(error)), 'error');
      return;
    }
    if ((response.ok || response.status === 404) && path === this.path) {
      this._loadedPath = path;
      this._unloadedPath = null;
    }
    if (response.status === 404) {
      this._content = '';
      this._fillEditor('');
      this._isDirty = false;
      this._updateStatusBar();
      this._showMessage('New file - will be created on save', 'info');
    } else if (!response.ok) {
      this._loadFailed(path);
      this._showMessage(loadFailure(statusLine(response)), 'error');
      return;
    } else {
      this._content = text;
      this._fillEditor(text);
      this._isDirty = false;
      this._updateStatusBar();
      this._showMessage('File loaded successfully', 'success');
    }
    if (isMarkdownPath(path) && !this._previewMode) {
      this._previewMode = true;
      this._applyLayout();
      this._renderPreview();
    }
  }

  async saveFile() {
    const path = this.path;
    if (!path) {
      this._showMessage('No file path specified', 'error');
      return;
    }
    if (!this._editor) {
      this._showMessage('Editor not initialized', 'error');
      return;
    }
    if (this._saving) return;
    if (this._unloadedPath === path) {
      this._showMessage(SAVE_REFUSED_UNLOADED, 'error');
      return;
    }
    this._saving = true;
    try {
      const text = this._editor.getValue();
      this._showProgress(`Saving ${path}...`);
      let response;
      try {
        response = await fetch(fileUrl(this.apiUrl, path), saveRequest(text));
      } catch (error) {
        this._showMessage(saveFailure(errorText(error)), 'error');
        return;
      }
      if (!response.ok) {
        this._showMessage(saveFailure(await refusalReason(response)), 'error');
        return;
      }
      this._content = text;
      if (this._editor && this._editor.getValue() === text) this._isDirty = false;
      this._updateStatusBar();
      this._showMessage('File saved successfully', 'success');
      this.dispatchEvent(new CustomEvent('file-saved', { detail: { path, content: text } }));
    } finally {
      this._saving = false;
    }
  }

  // --- value ---

  getValue() {
    return this._editor ? this._editor.getValue() : this._content;
  }

  setValue(text) {
    this._content = text;
    if (this._editor) this._editor.setValue(text);
  }

  isDirty() {
    return this._isDirty;
  }

  // --- preview and theme ---

  togglePreview() {
    this._previewMode = !this._previewMode;
    this._applyLayout();
    if (this._previewMode) this._renderPreview();
  }

  _applyLayout() {
    const main = this._$('main-content');
    if (!main) return;
    main.classList.toggle('split', this._previewMode);
    main.classList.toggle('editor-only', !this._previewMode);
    this._$('btn-preview').classList.toggle('active', this._previewMode);
    if (this._editor) {
      const editor = this._editor;
      setTimeout(() => editor.refresh(), REMEASURE_MS);
    }
  }

  _renderPreview() {
    const pane = this._$('preview');
    if (!pane) return;
    renderPreview(pane, this.getValue(), this.path, { dark: isDark(this) })
      .catch((error) => console.error('CodeEditor: preview failed:', errorText(error)));
  }

  toggleTheme() {
    this.setAttribute('theme', nextTheme(this.getAttribute('theme'), isDark(this)));
  }

  // --- voice ---

  _createRecorder() {
    return new VoiceRecorder({
      onTranscription: (text, isFinal) => this._onTranscription(text, isFinal),
      onStatusChange: (state, message) => this._onVoiceStatus(state, message),
      onError: (message) => this._showMessage(`Voice: ${message}`, 'error'),
    });
  }

  _voiceContext() {
    return this._editor ? voiceContext(this._editor.getValue()) : '';
  }

  toggleVoiceRecording() {
    if (!this._voiceRecorder) return;
    if (this._isRecording) this._voiceRecorder.stop();
    else this._voiceRecorder.start(this._voiceContext());
  }

  startVoice() {
    if (this._voiceRecorder && !this._isRecording) this._voiceRecorder.start(this._voiceContext());
  }

  stopVoice() {
    if (this._voiceRecorder && this._isRecording) this._voiceRecorder.stop();
  }

  _onTranscription(text, isFinal) {
    const editor = this._editor;
    if (!isFinal || !editor) return;
    const cursor = editor.getCursor();
    const insertion = transcriptionInsertion(text, editor.getLine(cursor.line), cursor.ch);
    if (insertion === null) return;
    editor.replaceRange(insertion, cursor);
    editor.setCursor(editor.posFromIndex(editor.indexFromPos(cursor) + insertion.length));
    editor.focus();
  }

  // Also re-applied at every render, so a re-rendered element still shows
  // the recording state.
  _showVoiceState(showIndicator) {
    this._voiceIndicator = showIndicator;
    const indicator = this._$('voice-status');
    if (!indicator) return;
    indicator.hidden = !showIndicator;
    this._$('voice-status-text').textContent = this._voiceLabel;
    this._$('btn-voice').classList.toggle('recording', this._isRecording);
  }

  _onVoiceStatus(state, message) {
    if (state === 'recording') this._isRecording = true;
    else if (state === 'idle') this._isRecording = false;
    const show = state === 'recording' || state === 'processing';
    if (show) this._voiceLabel = String(message ?? '');
    this._showVoiceState(show);
    this.dispatchEvent(new CustomEvent('voice-state-change', {
      detail: { state, message, isRecording: this._isRecording },
    }));
    // The service may declare itself idle while the microphone still
    // streams; end the stream too, so the element never shows idle while
    // audio goes out (the recorder then reports its own "Stopped").
    if (state === 'idle' && this._voiceRecorder && this._voiceRecorder.isRecording) {
      this._voiceRecorder.stop();
    }
  }
}

// Registration is separate from the class and may run any number of times.
export function defineCodeEditor(registry = globalThis.customElements) {
  if (registry && !registry.get('code-editor')) registry.define('code-editor', CodeEditorComponent);
}
