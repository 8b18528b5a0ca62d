// The front-end packages must install reproducibly from the npm registry the
// machine is configured with: exact versions, integrity digests, and no
// registry addresses recorded in the lock file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const staticDir = new URL('../../static/', import.meta.url);
const lockText = readFileSync(new URL('package-lock.json', staticDir), 'utf8');
const lock = JSON.parse(lockText);
const manifest = JSON.parse(readFileSync(new URL('package.json', staticDir), 'utf8'));

// The versions the front end is written and tested against.
const PINNED = {
  dependencies: {
    codemirror: '5.65.16',
    marked: '12.0.1',
    'highlight.js': '11.9.0',
    dompurify: '3.0.8',
    bootstrap: '5.3.2',
    '@highlightjs/cdn-assets': '11.9.0',
    mermaid: '10.9.0',
  },
  devDependencies: {
    'axe-core': '4.10.3',
    esbuild: /^0\.28\.\d+$/,
    'playwright-core': /^1\.66\.\d+$/,
    ws: /^8\.\d+\.\d+$/,
  },
};

function* entries(value, trail = []) {
  if (value && typeof value === 'object') {
    for (const [key, child] of Object.entries(value)) {
      yield [key, child, [...trail, key]];
      yield* entries(child, [...trail, key]);
    }
  }
}

test('the lock file records no registry address', () => {
  const resolved = [...entries(lock)].filter(([key]) => key === 'resolved').map(([, , t]) => t.join(' > '));
  assert.deepEqual(resolved, []);
  assert.equal(lockText.includes('"resolved"'), false);
});

test('.npmrc keeps the addresses out of future lock files', () => {
  const npmrc = readFileSync(new URL('.npmrc', staticDir), 'utf8');
  assert.match(npmrc, /^omit-lockfile-registry-resolved\s*=\s*true\s*$/m);
});

test('package.json pins exact versions', async (t) => {
  for (const [section, pins] of Object.entries(PINNED)) {
    await t.test(section, () => {
      const declared = manifest[section] || {};
      assert.deepEqual(Object.keys(declared).sort(), Object.keys(pins).sort());
      for (const [name, want] of Object.entries(pins)) {
        const version = declared[name];
        assert.match(version, /^\d+\.\d+\.\d+$/, `${name}: "${version}" is not an exact version`);
        if (typeof want === 'string') assert.equal(version, want, name);
        else assert.match(version, want, name);
      }
    });
  }
});

test('the lock file installs exactly the declared versions', () => {
  const root = lock.packages[''];
  assert.ok(lock.lockfileVersion >= 2, 'npm ci needs the packages map of lock file version 2 or later');
  for (const section of ['dependencies', 'devDependencies']) {
    assert.deepEqual(root[section], manifest[section], `root ${section} differ from package.json`);
    for (const [name, version] of Object.entries(manifest[section])) {
      const entry = lock.packages[`node_modules/${name}`];
      assert.ok(entry, `${name} missing from the lock file`);
      assert.equal(entry.version, version, name);
    }
  }
});

test('every locked package carries an integrity digest', () => {
  const missing = Object.entries(lock.packages)
    .filter(([key, entry]) => key !== '' && !entry.link && !/^sha(256|384|512)-/.test(entry.integrity || ''))
    .map(([key]) => key);
  assert.deepEqual(missing, []);
});
