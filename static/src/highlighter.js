// The preview's highlight.js: the core with every language, whose
// definitions run only when they are registered (in idle periods once the
// page has loaded, see bundle-entry.js, or when the first code block needs
// them) instead of while the bundle evaluates.
//
// Highlighting runs only once every language is registered: detection
// tries all registered languages and a language may embed others, so with
// some missing a block could come out differently.
import { highlightCore } from './highlight-core.cjs';
import { LANGUAGES } from './highlight-languages.js';

// An instance of its own: nothing else that loads highlight.js into the
// same realm can register languages on it or see it half-registered.
let hljs = null;
let registered = 0;

// Registers the next languages in order while hasTime() allows, at least
// one per call; true once all are registered.
export function registerLanguages(hasTime = () => true) {
  if (!hljs) hljs = highlightCore().newInstance();
  while (registered < LANGUAGES.length) {
    const [name, definition] = LANGUAGES[registered++];
    hljs.registerLanguage(name, definition);
    if (!hasTime()) break;
  }
  return registered === LANGUAGES.length;
}

export function languagesRegistered() {
  return registered;
}

// The instance with every language: registers what is still missing.
export function highlighter() {
  if (registered < LANGUAGES.length) registerLanguages();
  return hljs;
}

// Spreads the registration over idle periods, a few milliseconds each, so
// the page stays responsive; a code block needed meanwhile registers the
// rest at once.
const IDLE_SLICE_MS = 4;

export function registerLanguagesWhenIdle(schedule = defaultSchedule()) {
  const step = (deadline) => {
    const end = performance.now() + Math.min(IDLE_SLICE_MS, deadline ? deadline.timeRemaining() : IDLE_SLICE_MS);
    if (!registerLanguages(() => performance.now() < end)) schedule(step);
  };
  if (registered < LANGUAGES.length) schedule(step);
}

function defaultSchedule() {
  if (typeof requestIdleCallback === 'function') return (step) => requestIdleCallback(step);
  return (step) => setTimeout(step, 0);
}

// Detection compiles the grammar of every language it tries, several
// hundred milliseconds in all the first time. prepareDetection does that
// work a language at a time while hasTime() allows, at least one step per
// call, so it can be spread over idle periods; true once a detection would
// compile nothing more.
let compiled = 0;
let detected = null;

export function prepareDetection(hasTime = () => true) {
  if (!registerLanguages(hasTime)) return false;
  if (!detected) detected = hljs.listLanguages().filter((name) => !hljs.getLanguage(name).disableAutodetect);
  while (compiled < detected.length) {
    // Highlighting nothing compiles the language and what it embeds.
    hljs.highlightAuto('', [detected[compiled++]]);
    if (!hasTime()) break;
  }
  return compiled === detected.length;
}
