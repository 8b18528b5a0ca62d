// Icons of the list's file actions.
import { svgIcon } from './svg-icon.js';

// 16x16 outlines.
const PATHS = {
  // Three dots, one above the other: the row's actions.
  actions: ['M8 3.25h.01', 'M8 8h.01', 'M8 12.75h.01'],
  // A folder with a plus inside.
  newFolder: ['M1.75 3.75h4.5l1.5 1.75h6.5v7.75H1.75z', 'M8 7.5v4', 'M6 9.5h4'],
  // An arrow up out of a tray.
  upload: ['M8 10.5V2.5', 'M5 5.5l3-3 3 3', 'M2.25 10v3.25h11.5V10'],
};

export function icon(name) {
  // The dots are zero-length strokes, so they need the wide pen.
  return svgIcon(PATHS[name], {
    strokeWidth: name === 'actions' ? '2.5' : '1.5',
    className: 'file-action-icon',
  });
}
