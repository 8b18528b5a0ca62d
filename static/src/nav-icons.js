// Icons of the navigation controls.
import { svgIcon } from './svg-icon.js';

// 16x16 outlines.
const SHAPES = {
  search: ['M6.75 2.5a4.25 4.25 0 1 1 0 8.5 4.25 4.25 0 0 1 0-8.5z', 'M10 10l3.75 3.75'],
  files: ['M2.5 3.5h11', 'M2.5 8h11', 'M2.5 12.5h11'],
  // A page of lines under a magnifier: search inside files.
  text: ['M2.5 3.5h8', 'M2.5 6.5h5', 'M2.5 9.5h3', 'M10 7.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z', 'M11.9 12.2l2 2'],
  back: ['M13 8H3.5', 'M7.5 4L3.5 8l4 4'],
  close: ['M4 4l8 8', 'M12 4l-8 8'],
};

export function icon(name) {
  return svgIcon(SHAPES[name], { strokeWidth: '1.6', className: 'nav-icon' });
}
