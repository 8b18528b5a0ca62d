// Icons of the page's own controls, drawn as inline SVG so they show
// without an emoji font and take the text colour of their button. Each is
// decoration: the control carries its own accessible name.

const SVG_NS = 'http://www.w3.org/2000/svg';

// A 16x16 outline of the given path data, stroked in the current colour.
export function svgIcon(paths, { strokeWidth = '1.5', className }) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('width', '16');
  svg.setAttribute('height', '16');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', strokeWidth);
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  svg.classList.add(className);
  for (const d of paths) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}
