// Inline SVG icons of the navigation controls, so they show without an
// emoji font and take the text colour of their button. Each is decoration:
// the control carries its own accessible name.

const SVG_NS = 'http://www.w3.org/2000/svg';

// 16x16 outlines, drawn with the current colour.
const SHAPES = {
  search: ['M6.75 2.5a4.25 4.25 0 1 1 0 8.5 4.25 4.25 0 0 1 0-8.5z', 'M10 10l3.75 3.75'],
  files: ['M2.5 3.5h11', 'M2.5 8h11', 'M2.5 12.5h11'],
  back: ['M13 8H3.5', 'M7.5 4L3.5 8l4 4'],
  close: ['M4 4l8 8', 'M12 4l-8 8'],
};

export function icon(name) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.6');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  svg.classList.add('nav-icon');
  for (const d of SHAPES[name]) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
