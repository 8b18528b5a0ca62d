// The CodeMirror instance of this bundle with every mode and add-on the
// element uses. The modes are CommonJS modules that require
// "../../lib/codemirror", which the bundler resolves to this same instance.
import CodeMirror from 'codemirror';

import 'codemirror/mode/meta.js'; // mode-name table: markdown's fenced blocks look languages up in it
import 'codemirror/mode/xml/xml.js';
import 'codemirror/mode/markdown/markdown.js';
import 'codemirror/mode/javascript/javascript.js';
import 'codemirror/mode/css/css.js';
import 'codemirror/mode/htmlmixed/htmlmixed.js';
import 'codemirror/mode/go/go.js';
import 'codemirror/mode/yaml/yaml.js';
import 'codemirror/mode/toml/toml.js';
import 'codemirror/addon/mode/simple.js';
import 'codemirror/mode/rust/rust.js';

// Without these the matchBrackets, autoCloseBrackets and styleActiveLine
// options the editor is created with would be silently ignored.
import 'codemirror/addon/edit/matchbrackets.js';
import 'codemirror/addon/edit/closebrackets.js';
import 'codemirror/addon/selection/active-line.js';

// Find, replace and go to line, with CodeMirror's default keys (Ctrl-F,
// Ctrl-G, Shift-Ctrl-G, Shift-Ctrl-F, Shift-Ctrl-R, Alt-G). Their dialogs
// open inside the editor; labelDialogInputs names the fields they show.
import 'codemirror/addon/dialog/dialog.js';
import 'codemirror/addon/search/searchcursor.js';
import 'codemirror/addon/search/search.js';
import 'codemirror/addon/search/jump-to-line.js';
import { labelDialogInputs } from './editor-dialogs.js';

labelDialogInputs(CodeMirror);

export default CodeMirror;
