// highlight.js's core, evaluated on the first call instead of with the
// bundle. Its module creates an Error when it runs; with DevTools attached
// (as in the browser tests and benchmarks) the browser then records the
// source positions of every function on the stack, and while the bundle
// evaluates that includes the bundle's whole top-level code: tens of
// milliseconds. A require inside a function is what keeps the bundler
// from running the module up front.
exports.highlightCore = () => require('highlight.js/lib/core');
