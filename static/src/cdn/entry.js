// Entry of editor-component.min.js: a classic script that registers
// <code-editor> (CDN build). The classes are also left on window for host
// pages and tests that drive them directly.
import { CodeEditorComponent, defineCodeEditor } from './code-editor.js';
import { VoiceRecorder } from '../voice-recorder.js';

if (!window.CodeEditorComponent) window.CodeEditorComponent = CodeEditorComponent;
if (!window.VoiceRecorder) window.VoiceRecorder = VoiceRecorder;

defineCodeEditor();
