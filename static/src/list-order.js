// The order of the file list and the dates its rows show: folders first,
// then by name, by modification time (newest first) or by size (largest
// first), ties by name; the choice is remembered in the browser. Also the
// "Sort by" control above the list and the row's date. The orders and
// dates are pure functions, so Node can test them.
import { readSetting, storeSetting } from './stored-setting.js';

export const ORDERS = [
  { value: 'name', label: 'Name' },
  { value: 'modified', label: 'Modified' },
  { value: 'size', label: 'Size' },
];
const ORDER_KEY = 'orvi-list-order';

const byName = (a, b) => a.name.localeCompare(b.name);
const number = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : -Infinity);

// Entries ({name, isDir, size, modified}) in `order`, a new array.
export function sortEntries(entries, order) {
  const compare = {
    modified: (a, b) => number(b.modified) - number(a.modified) || byName(a, b),
    size: (a, b) => number(b.size) - number(a.size) || byName(a, b),
  }[order] ?? byName;
  return [...entries].sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : compare(a, b)));
}

export function storedOrder() {
  const value = readSetting(ORDER_KEY);
  return ORDERS.some((o) => o.value === value) ? value : 'name';
}

// A modification time (seconds since the epoch) as a row shows it: the
// time today, day and month this year, month and year before; '' without
// one. `now` and `locale` for the tests.
export function shortDate(seconds, now = new Date(), locale = undefined) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return '';
  const date = new Date(seconds * 1000);
  if (date.toDateString() === now.toDateString()) {
    return date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
  }
  if (date.getFullYear() === now.getFullYear()) {
    return date.toLocaleDateString(locale, { day: 'numeric', month: 'short' });
  }
  return date.toLocaleDateString(locale, { month: 'short', year: 'numeric' });
}

// The row's date, its full date and time as the title.
export function entryDate(seconds) {
  const span = document.createElement('span');
  span.className = 'file-date small text-muted';
  span.textContent = shortDate(seconds);
  if (span.textContent) span.title = new Date(seconds * 1000).toLocaleString();
  return span;
}

// The "Sort by" select, put before `next`; onChange(order) after a choice,
// which is remembered.
export function setUpOrderControl(next, onChange) {
  const bar = document.createElement('div');
  bar.className = 'list-order-bar';
  const label = document.createElement('label');
  label.htmlFor = 'list-order';
  label.textContent = 'Sort by';
  const select = document.createElement('select');
  select.id = 'list-order';
  select.className = 'form-select form-select-sm';
  for (const { value, label: text } of ORDERS) select.append(new Option(text, value));
  select.value = storedOrder();
  select.addEventListener('change', () => {
    storeSetting(ORDER_KEY, select.value);
    onChange(select.value);
  });
  bar.append(label, select);
  next.before(bar);
  return { bar, order: () => select.value };
}
