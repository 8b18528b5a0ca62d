// A path the editor opened with nothing on disk under it (a link, Back, a
// file renamed or deleted meanwhile): the element's notice says it was not
// found, and the page offers to create it, with its folder when that is
// missing too. Only this button, and the page's own New and +, start a new
// file.

import { diskState } from './disk-state.js';

// `status`: the line the button goes beside.
export function offerMissingFiles(editor, status) {
  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'create-missing';
  button.className = 'btn btn-sm btn-outline-primary';
  button.hidden = true;
  status.after(button);
  let missingPath = null;
  // Set by createIfMissing(): that path starts as a new file if not found.
  let wanted = null;

  const hide = () => {
    missingPath = null;
    button.hidden = true;
  };

  editor.addEventListener('file-loaded', async (event) => {
    const { path, kind } = event.detail || {};
    const asked = wanted;
    wanted = null;
    hide();
    if (kind !== 'missing') return;
    if (path === asked) {
      editor.startNew(path);
      return;
    }
    missingPath = path;
    button.textContent = 'Create file';
    button.removeAttribute('title');
    button.hidden = false;
    const { state, folder } = await diskState(path);
    if (missingPath !== path || state !== 'folder-gone') return;
    button.textContent = 'Create file and folder';
    button.title = `"${folder}" is not on disk either`;
  });
  editor.addEventListener('file-load-error', hide);

  button.addEventListener('click', () => {
    const path = missingPath;
    hide();
    if (path !== null && path === (editor.getAttribute('path') || '')) editor.startNew(path);
  });

  return {
    createIfMissing(path) { wanted = path; },
  };
}
