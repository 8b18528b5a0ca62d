// Icons of the list's file actions, drawn as inline SVG so they show
// without an emoji font and take the text colour of their button.

const SVG = 'http://www.w3.org/2000/svg';

// 16x16 outlines, stroked in the current colour.
const PATHS = {
  // Three dots, one above the other: the row's actions.
  actions: ['M8 3.25h.01', 'M8 8h.01', 'M8 12.75h.01'],
  // A folder with a plus inside.
  newFolder: ['M1.75 3.75h4.5l1.5 1.75h6.5v7.75H1.75z', 'M8 7.5v4', 'M6 9.5h4'],
  // An arrow up out of a tray.
  upload: ['M8 10.5V2.5', 'M5 5.5l3-3 3 3', 'M2.25 10v3.25h11.5V10'],
};

export function icon(name) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  // The dots are zero-length strokes, so they need the wide pen.
  svg.setAttribute('stroke-width', name === 'actions' ? '2.5' : '1.5');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  svg.classList.add('file-action-icon');
  for (const d of PATHS[name]) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
