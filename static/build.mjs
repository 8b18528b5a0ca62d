// Builds the front-end files that are embedded into the server:
//
//   node build.mjs --outdir DIR
//
// writes DIR/editor-component.bundle.js (the single-file editor element with
// its libraries, one classic script), DIR/editor-component.min.js (the CDN
// build of the element: no library code, it fetches the libraries at run
// time with the integrity digests of the pinned packages compiled in) and
// DIR/index.html, DIR/index2.html (the
// pages, with the code they share put into their scripts and their
// Subresource Integrity placeholders filled in from the pinned packages in
// node_modules/):
//
//   __INLINE:<path>__          a line of its own in a page's script or style
//                              element, or in its markup: for a .css or
//                              .html file, the text of static/<path> (markup
//                              both pages share); for a module, the module (and
//                              what it imports) bundled as one statement
//                              `var <name> = ...;` that holds its exports;
//                              <name> is the file name in camel case, so
//                              __INLINE:src/page-controls.js__ gives
//                              `var pageControls`
//   __BOOTSTRAP_BUNDLE_SRI__   the digest of bootstrap/dist/js/bootstrap.bundle.min.js
//   __SRI:<path>__             the digest of node_modules/<path>, for example
//                              __SRI:bootstrap/dist/css/bootstrap.min.css__
//
// A digest is "sha384-" and the Base64 of the file's SHA-384. A page that
// loads a file from a public CDN by package version and names a version
// other than the installed one would carry a digest that can never match, so
// that fails the build.
//
// It also copies the library files the pages load from this server (VENDORED:
// Bootstrap's stylesheet and script bundle, mermaid) into DIR as they are in
// the pinned packages, so the pages need nothing from outside the machine and
// the digests filled in from node_modules/ hold for the copies too.

import { createHash } from 'node:crypto';
import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const NODE_MODULES = path.join(HERE, 'node_modules');
const ENTRY = path.join(HERE, 'src', 'bundle-entry.js');
const BUNDLE_NAME = 'editor-component.bundle.js';
const CDN_ENTRY = path.join(HERE, 'src', 'cdn', 'entry.js');
const CDN_NAME = 'editor-component.min.js';
// Replaced in the CDN build by the URL -> digest table.
export const CDN_INTEGRITY_DEFINE = '__ORVI_CDN_INTEGRITY__';
const PAGES = ['index.html', 'index2.html'];
const INLINE_PLACEHOLDER = /^([ \t]*)__INLINE:([^_\s"'<>]+(?:_[^_\s"'<>]+)*)__[ \t]*$/gm;

// node_modules/<path> -> DIR/<file name>, served by the server under that name.
export const VENDORED = [
  'bootstrap/dist/css/bootstrap.min.css',
  'bootstrap/dist/js/bootstrap.bundle.min.js',
  'mermaid/dist/mermaid.min.js',
];

const BOOTSTRAP_PLACEHOLDER = '__BOOTSTRAP_BUNDLE_SRI__';
const BOOTSTRAP_BUNDLE = 'bootstrap/dist/js/bootstrap.bundle.min.js';
const SRI_PLACEHOLDER = /__SRI:([^_\s"'<>]+(?:_[^_\s"'<>]+)*)__/g;
const CDN_REFERENCE = /https:\/\/cdn\.jsdelivr\.net\/npm\/((?:@[\w.-]+\/)?[\w.-]+)@([^/"'\s]+)\//g;

export function sriOf(bytes) {
  return 'sha384-' + createHash('sha384').update(bytes).digest('base64');
}

// node_modules/<relative> for a placeholder's path, refusing anything that
// would leave node_modules/.
export function packageFile(relative, nodeModules = NODE_MODULES) {
  const file = path.resolve(nodeModules, relative);
  if (path.isAbsolute(relative) || !file.startsWith(nodeModules + path.sep)) {
    throw new Error(`SRI placeholder path leaves node_modules: ${relative}`);
  }
  return file;
}

async function installedVersion(name, nodeModules) {
  try {
    const manifest = JSON.parse(await readFile(path.join(nodeModules, name, 'package.json'), 'utf8'));
    return manifest.version;
  } catch {
    return null;
  }
}

// The page text with every placeholder replaced; throws on a placeholder
// whose file is missing and on a CDN reference to a version of an installed
// package other than the installed one.
export async function fillPage(text, { nodeModules = NODE_MODULES, name = 'page' } = {}) {
  for (const [, pkg, version] of text.matchAll(CDN_REFERENCE)) {
    const installed = await installedVersion(pkg, nodeModules);
    if (installed !== null && installed !== version) {
      throw new Error(`${name} loads ${pkg}@${version} from the CDN, but ${pkg}@${installed} ` +
        'is installed: its integrity digest would not match');
    }
  }
  const wanted = new Set();
  if (text.includes(BOOTSTRAP_PLACEHOLDER)) wanted.add(BOOTSTRAP_BUNDLE);
  for (const [, relative] of text.matchAll(SRI_PLACEHOLDER)) wanted.add(relative);
  const digests = new Map();
  for (const relative of wanted) {
    const file = packageFile(relative, nodeModules);
    let bytes;
    try {
      bytes = await readFile(file);
    } catch (error) {
      throw new Error(`${name}: no file for its integrity placeholder: ${file} (${error.code || error.message})`);
    }
    digests.set(relative, sriOf(bytes));
  }
  return text
    .replaceAll(BOOTSTRAP_PLACEHOLDER, () => digests.get(BOOTSTRAP_BUNDLE) ?? BOOTSTRAP_PLACEHOLDER)
    .replace(SRI_PLACEHOLDER, (_, relative) => digests.get(relative));
}

// The variable an inlined module's exports are held in: "page-controls.js"
// gives "pageControls".
export function inlineName(relative) {
  const base = path.basename(relative).replace(/\.[^.]*$/, '');
  const name = base.replace(/[-_.]+([a-zA-Z0-9])/g, (_, c) => c.toUpperCase());
  if (!/^[A-Za-z_$][\w$]*$/.test(name)) throw new Error(`no variable name for an inlined ${relative}`);
  return name;
}

// The module as one classic-script statement `var <name> = (() => {...})();`
// that keeps its own names to itself.
async function bundleForPage(file, name, root) {
  const { build } = await import('esbuild');
  const result = await build({
    // The file names esbuild leaves in comments are relative to this, so a
    // page comes out the same from any working directory.
    absWorkingDir: root,
    entryPoints: [file],
    bundle: true,
    format: 'iife',
    globalName: name,
    platform: 'browser',
    write: false,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

// The page text with every __INLINE:<path>__ line replaced by the file it
// names, <path> relative to `root` (static/). A style sheet or markup goes
// in with each line indented like the placeholder; a module's code goes in as
// esbuild prints it (a template literal may span lines), after the
// placeholder's indentation. Text that would end the page's script or style
// element, or a path that leaves `root`, fails the build.
export async function inlineShared(text, { root = HERE, name = 'page', bundle = bundleForPage } = {}) {
  const code = new Map();
  for (const [, , relative] of text.matchAll(INLINE_PLACEHOLDER)) {
    if (code.has(relative)) continue;
    const file = path.resolve(root, relative);
    if (path.isAbsolute(relative) || !file.startsWith(root + path.sep)) {
      throw new Error(`${name}: inlined file leaves ${root}: ${relative}`);
    }
    const extension = path.extname(relative);
    // Style sheets and markup go in as they are written.
    const asText = extension === '.css' || extension === '.html';
    let inlined;
    try {
      inlined = asText ? await readFile(file, 'utf8') : await bundle(file, inlineName(relative), root);
    } catch (error) {
      throw new Error(`${name}: cannot inline ${relative}: ${error.message}`);
    }
    const end = extension === '.css' ? 'style' : 'script';
    if (new RegExp(`</${end}`, 'i').test(inlined)) {
      throw new Error(`${name}: inlined ${relative} contains "</${end}"`);
    }
    code.set(relative, { asText, text: inlined.trimEnd() });
  }
  return text.replace(INLINE_PLACEHOLDER, (_, indent, relative) => {
    const { asText, text: inlined } = code.get(relative);
    if (!asText) return indent + inlined;
    return inlined.split('\n').map((line) => (line ? indent + line : line)).join('\n');
  });
}

// URL -> digest of every library file the CDN build loads, from the same
// files in node_modules/. A package whose installed version differs from the
// one the element loads would yield digests that never match: that fails.
export async function cdnIntegrityTable(nodeModules = NODE_MODULES) {
  const { ALL_FILES, cdnUrl } = await import('./src/cdn/cdn-files.js');
  const table = {};
  for (const entry of ALL_FILES) {
    const installed = await installedVersion(entry.pkg, nodeModules);
    if (installed !== entry.version) {
      throw new Error(`the CDN build loads ${entry.pkg}@${entry.version}, but ` +
        `${installed === null ? 'it is not installed' : `${entry.pkg}@${installed} is installed`}`);
    }
    const file = packageFile(path.join(entry.pkg, entry.path), nodeModules);
    let bytes;
    try {
      bytes = await readFile(file);
    } catch (error) {
      throw new Error(`no file for the CDN build's ${cdnUrl(entry)}: ${file} (${error.code || error.message})`);
    }
    table[cdnUrl(entry)] = sriOf(bytes);
  }
  return table;
}

// Written beside the target and renamed, so a failed build never leaves a
// half-written file that looks newer than its sources.
async function writeAtomically(file, data) {
  const temporary = `${file}.tmp-${process.pid}`;
  await writeFile(temporary, data);
  await rename(temporary, file);
}

export function parseArgs(argv) {
  let outdir = null;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--outdir' && i + 1 < argv.length) outdir = argv[++i];
    else if (arg.startsWith('--outdir=')) outdir = arg.slice('--outdir='.length);
    else throw new Error(`unknown argument: ${arg}`);
  }
  if (!outdir) throw new Error('usage: node build.mjs --outdir DIR');
  return { outdir: path.resolve(outdir) };
}

async function main() {
  const { outdir } = parseArgs(process.argv.slice(2));
  await mkdir(outdir, { recursive: true });

  // Imported here so that the page helpers above work without the packages.
  const { build } = await import('esbuild');
  const result = await build({
    entryPoints: [ENTRY],
    bundle: true,
    format: 'iife',
    platform: 'browser',
    loader: { '.css': 'text' },
    minify: true,
    write: false,
    outfile: path.join(outdir, BUNDLE_NAME),
    // The diagrams' script is loaded from this server when a note holds one.
    define: { __ORVI_MERMAID_INTEGRITY__: JSON.stringify(sriOf(await readFile(packageFile('mermaid/dist/mermaid.min.js')))) },
    logLevel: 'warning',
  });
  for (const output of result.outputFiles) await writeAtomically(output.path, output.contents);

  // The CDN build imports no library: anything it bundles is its own code.
  const cdn = await build({
    entryPoints: [CDN_ENTRY],
    bundle: true,
    format: 'iife',
    platform: 'browser',
    loader: { '.css': 'text' },
    minify: true,
    write: false,
    outfile: path.join(outdir, CDN_NAME),
    define: { [CDN_INTEGRITY_DEFINE]: JSON.stringify(await cdnIntegrityTable()) },
    metafile: true,
    logLevel: 'warning',
  });
  const foreign = Object.keys(cdn.metafile.inputs).filter((input) => input.includes('node_modules'));
  if (foreign.length > 0) throw new Error(`${CDN_NAME} would contain library code: ${foreign.join(', ')}`);
  for (const output of cdn.outputFiles) await writeAtomically(output.path, output.contents);

  for (const relative of VENDORED) {
    await writeAtomically(path.join(outdir, path.basename(relative)), await readFile(packageFile(relative)));
  }

  for (const page of PAGES) {
    const text = await inlineShared(await readFile(path.join(HERE, page), 'utf8'), { name: page });
    await writeAtomically(path.join(outdir, page), await fillPage(text, { name: page }));
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  main().catch((error) => {
    console.error(`build.mjs: ${error.message}`);
    process.exit(1);
  });
}
