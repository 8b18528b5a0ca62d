// Icons of the navigation controls.
import { svgIcon } from './svg-icon.js';

// 16x16 outlines.
const SHAPES = {
  search: ['M6.75 2.5a4.25 4.25 0 1 1 0 8.5 4.25 4.25 0 0 1 0-8.5z', 'M10 10l3.75 3.75'],
  files: ['M2.5 3.5h11', 'M2.5 8h11', 'M2.5 12.5h11'],
  back: ['M13 8H3.5', 'M7.5 4L3.5 8l4 4'],
  close: ['M4 4l8 8', 'M12 4l-8 8'],
};

export function icon(name) {
  return svgIcon(SHAPES[name], { strokeWidth: '1.6', className: 'nav-icon' });
}
