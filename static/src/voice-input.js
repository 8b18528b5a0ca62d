// Dictation in the single-file <code-editor>: one VoiceRecorder per element,
// its reports turned into the element's events, and each final result put
// at the cursor of the document it was dictated into.
//
// Events on the element (CustomEvent, not bubbling), detail:
//   voice-state-change { state, message, isRecording }  after every status
//                      report of the recorder or the service
//   voice-error        { message }  "Voice: " and the reason (microphone
//                      refused, no connection, the service's error, a file
//                      that cannot be edited)

import { transcriptionInsertion, voiceContext } from './cdn/helpers.js';
import { VoiceRecorder } from './voice-recorder.js';

const PREFIX = 'Voice: ';
export const VOICE_NO_EDITOR = 'the editor is not ready';
export const VOICE_READ_ONLY = 'this file cannot be edited';
const ORIGIN = 'dictation';

export class VoiceInput {
  // `element` gives: editor (CodeMirror or null), readOnly, readOnlyReason(),
  // getValue() and _dispatch(type, detail).
  constructor(element) {
    this._element = element;
    this._recorder = null;
    this.isRecording = false;
    this._starting = false;
    this._onVisibility = () => {
      if (document.hidden) this.stop();
    };
  }

  toggle() {
    if (this.isRecording || this._starting) this.stop();
    else this.start();
  }

  async start() {
    const el = this._element;
    if (this.isRecording || this._starting) return;
    if (!el.editor || el.readOnly) {
      const reason = el.editor ? el.readOnlyReason() || VOICE_READ_ONLY : VOICE_NO_EDITOR;
      this._error(reason);
      return;
    }
    this._starting = true;
    document.addEventListener('visibilitychange', this._onVisibility);
    try {
      await this._newRecorder(el.editor.getDoc()).start(voiceContext(el.getValue()));
    } finally {
      this._starting = false;
    }
  }

  stop() {
    if (!this._recorder || (!this.isRecording && !this._starting)) return;
    this._recorder.stop();
  }

  // Another document is shown: the recording ends. What still arrives for
  // it goes nowhere (see _newRecorder).
  documentReplaced() {
    this.stop();
  }

  // One recorder per recording, tied to the document open when it started:
  // a final result that comes after "stop" (the recorder waits for it)
  // lands only in that document, never in one opened meanwhile.
  _newRecorder(doc) {
    this._recorder = new VoiceRecorder({
      onTranscription: (text, isFinal) => this._insert(doc, text, isFinal),
      onStatusChange: (state, message) => this._status(state, message),
      onError: (message) => this._error(message),
    });
    return this._recorder;
  }

  _insert(doc, text, isFinal) {
    const editor = this._element.editor;
    if (!isFinal || !editor || editor.getDoc() !== doc || this._element.readOnly) return;
    const cursor = editor.getCursor();
    const insertion = transcriptionInsertion(text, editor.getLine(cursor.line), cursor.ch);
    if (insertion === null) return;
    // An origin without "+" is never merged with typing: one undo step.
    editor.replaceRange(insertion, cursor, cursor, ORIGIN);
    editor.setCursor(editor.posFromIndex(editor.indexFromPos(cursor) + insertion.length));
    editor.focus();
  }

  _status(state, message) {
    if (state === 'recording') this.isRecording = true;
    if (state === 'idle') this.isRecording = false;
    if (!this.isRecording && !this._starting) {
      document.removeEventListener('visibilitychange', this._onVisibility);
    }
    this._element._dispatch('voice-state-change', {
      state, message, isRecording: this.isRecording,
    });
  }

  _error(message) {
    this._element._dispatch('voice-error', { message: PREFIX + message });
  }
}
