// Replacing the preview's content on every render makes the browser style
// and lay out the whole document again, which for a long one costs more
// than rendering it. replaceChangedChildren(container, ...nodes) is
// container.replaceChildren(...nodes) (a fragment stands for its children)
// that keeps the leading and trailing children equal to their
// replacements: the DOM comes out the same, only the changed middle is
// new, and the kept nodes keep what they hold (a playing video, a scrolled
// table).
export function replaceChangedChildren(container, ...nodes) {
  const before = [...container.childNodes];
  const after = nodes.flatMap((node) => (node.nodeType === Node.DOCUMENT_FRAGMENT_NODE ? [...node.childNodes] : [node]));
  let start = 0;
  while (start < before.length && start < after.length && before[start].isEqualNode(after[start])) start++;
  let end = 0;
  while (end < before.length - start && end < after.length - start &&
    before[before.length - 1 - end].isEqualNode(after[after.length - 1 - end])) end++;
  const firstKept = before[before.length - end] ?? null;
  for (const node of before.slice(start, before.length - end)) node.remove();
  const added = after.slice(start, after.length - end);
  if (firstKept) firstKept.before(...added);
  else container.append(...added);
}
