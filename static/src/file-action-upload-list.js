// The uploads under the file list: one item per file of the queued batches,
// from its drop or pick until it is done, saying "Waiting" or the bytes sent
// of its size, with a bar and a Cancel button. Cancelling takes the item
// away at once; the batch then leaves the file out (a file being sent is
// stopped mid-body) and names it in its summary. The list is hidden while
// it is empty.

import { formatSize } from './entry-row.js';

let list = null;

function listFor(page) {
  if (list?.isConnected) return list;
  list = document.createElement('ul');
  list.id = 'upload-list';
  list.className = 'upload-list list-unstyled';
  list.setAttribute('aria-label', 'Uploads');
  list.hidden = true;
  page.fileList.after(list);
  return list;
}

const progressText = (sent, total) => `${formatSize(sent)} of ${formatSize(total)}`;

// The focus leaves a removed item for the next one's Cancel button, else
// the previous one's, else the Upload button.
function removeItem(item) {
  const hadFocus = item.contains(document.activeElement);
  const next = item.nextElementSibling ?? item.previousElementSibling;
  const owner = item.parentElement;
  item.remove();
  if (owner) owner.hidden = owner.childElementCount === 0;
  if (hadFocus) (next?.querySelector('button') ?? document.getElementById('upload-files'))?.focus();
}

// An item for `file`, waiting. Returns
//   signal            aborted when the user cancels
//   sending()         it is being sent now
//   progress(sent)    the bytes sent so far
//   done()            it went (or failed, or was skipped): the item goes
export function addUpload(page, file) {
  const controller = new AbortController();
  const item = document.createElement('li');
  item.className = 'upload-item';
  item.dataset.name = file.name;

  const name = document.createElement('span');
  name.className = 'upload-name';
  name.textContent = file.name;
  name.title = file.name;
  const bytes = document.createElement('span');
  bytes.className = 'upload-bytes text-body-secondary';
  bytes.textContent = 'Waiting';
  const bar = document.createElement('progress');
  bar.className = 'upload-bar';
  bar.max = Math.max(file.size, 1);
  bar.value = 0;
  bar.setAttribute('aria-label', `Upload of ${file.name}`);
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'btn btn-sm btn-link upload-cancel';
  cancel.textContent = 'Cancel';
  cancel.setAttribute('aria-label', `Cancel upload of ${file.name}`);
  cancel.addEventListener('click', () => {
    controller.abort();
    removeItem(item);
  });

  item.append(name, bytes, cancel, bar);
  const owner = listFor(page);
  owner.append(item);
  owner.hidden = false;

  const progress = (sent) => {
    bar.value = sent;
    bytes.textContent = progressText(sent, file.size);
  };
  return {
    signal: controller.signal,
    sending: () => {
      item.dataset.state = 'sending';
      progress(0);
    },
    progress,
    done: () => removeItem(item),
  };
}
