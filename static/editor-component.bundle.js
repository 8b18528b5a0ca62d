// Placeholder for the single-file build of the code-editor element.
