// The accessibility engine's serious and critical findings, each as its rule
// and the elements it names, for the tests that want none of them.
import { join } from 'node:path';
import { STATIC_DIR, settled } from '../browser/harness.mjs';

// Findings inside the elements `selector` matches, or on the whole page,
// once it has settled: the engine measures colours as they are at that
// instant.
export async function seriousFindings(page, selector = null) {
  await settled(page);
  await page.addScriptTag({ path: join(STATIC_DIR, 'node_modules', 'axe-core', 'axe.min.js') });
  return page.evaluate(async (scope) => (await window.axe.run(scope ?? document, { resultTypes: ['violations'] })).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), selector);
}
