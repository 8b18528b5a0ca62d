// /dav behind a password, with the password already in the browser (the user
// signed in on the server's own origin): a page of another site still
// changes nothing, whatever fetch options or forms it uses. Credentialed
// requests fail the cross-origin checks, and requests without credentials
// meet the server's 401.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { useBrowser, withHarness, BASE, LOCALHOST_BASE } from '../browser/harness.mjs';
import { useContentServer, TREE } from './content-server.mjs';
import { reachForDav, formPost, PROPPATCH_BODY } from './dav-requests.mjs';

const PASSWORD = 'correct horse battery';
const browser = useBrowser();
const server = useContentServer({ password: PASSWORD });

const EVIL = 'https://evil.test';
const PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>elsewhere</title></head><body>elsewhere</body></html>';

function assertUntouched() {
  for (const [p, text] of Object.entries(TREE)) assert.equal(server.read(p), text, p);
  assert.deepEqual(readdirSync(server.root).sort(), ['README.md', 'a', 'notes', 'src']);
}

// The browser answers the server's challenge for its own origin only.
const SIGNED_IN = { username: 'admin', password: PASSWORD, origin: BASE };

for (const [name, page, opts] of [
  ['the file browser on http://localhost:8080 (another site)', `${LOCALHOST_BASE}/`, {}],
  ['a public https page granted local network access', `${EVIL}/`,
    { pages: { [`${EVIL}/`]: PAGE }, permissions: ['local-network-access'] }],
]) {
  test(`${name}: with the password cached, nothing changes through http://127.0.0.1:8080/dav`,
    withHarness(browser, { realApi: true, httpCredentials: SIGNED_IN, ...opts }, async (t) => {
      // Signed in on the server's own page, where the password works. (Not
      // on a stored file: that is served in a sandbox with an origin of its own.)
      await t.goto('/', { waitForEditor: false });
      const own = await t.page.evaluate(async () => [
        (await fetch('/dav/README.md')).status,
        (await fetch('/dav/notes/todo.md', { method: 'PUT', body: 'mine' })).status,
      ]);
      assert.deepEqual(own, [200, 204]);
      server.seed();

      await t.goto(page, { waitForEditor: false });
      const got = {};
      for (const credentials of ['include', 'same-origin', 'omit']) {
        got[credentials] = await t.page.evaluate(reachForDav, { target: BASE, credentials, proppatch: PROPPATCH_BODY });
      }
      const failed = ['failed', 'TypeError'];
      // With credentials the browser refuses the answers ("*" admits no
      // credentialed request); a change never gets past its preflight.
      assert.deepEqual(got.include, {
        read: failed, list: failed, put: failed, create: failed,
        delete: failed, move: failed, mkcol: failed, proppatch: failed,
      });
      for (const credentials of ['same-origin', 'omit']) {
        for (const [what, [status]] of Object.entries(got[credentials])) {
          assert.equal(status, 401, `${credentials} ${what}`);
        }
      }
      // A form sends the cached password, but POST changes nothing in /dav.
      const answer = await formPost(t, `${BASE}/dav/README.md`);
      assert.ok(answer >= 400, `the form was answered ${answer}`);
      assertUntouched();
    }));
}
