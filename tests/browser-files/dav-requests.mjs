// What a page can send to /dav to read or change files, shared by the /dav
// browser tests.

// A PROPPATCH that sets one dead property.
export const PROPPATCH_BODY = '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:x="urn:x">'
  + '<D:set><D:prop><x:color>red</x:color></D:prop></D:set></D:propertyupdate>';

// Runs in the page (self-contained): one fetch of each kind against
// `${target}/dav/`, with the given credentials mode. Each result is
// [status, body], or ['failed', error name] when the browser refused it.
export async function reachForDav({ target, credentials = 'same-origin', proppatch }) {
  const ask = (method, path, init = {}) => fetch(`${target}/dav/${path}`, { method, credentials, ...init })
    .then(async (r) => [r.status, await r.text()], (e) => ['failed', e.name]);
  return {
    read: await ask('GET', 'README.md'),
    list: await ask('PROPFIND', '', { headers: { Depth: '1' } }),
    put: await ask('PUT', 'README.md', { body: 'planted' }),
    create: await ask('PUT', 'planted.md', { body: 'planted' }),
    delete: await ask('DELETE', 'notes/todo.md'),
    move: await ask('MOVE', 'a/b.md', { headers: { Destination: `${target || location.origin}/dav/moved.md` } }),
    mkcol: await ask('MKCOL', 'newdir'),
    proppatch: await ask('PROPPATCH', 'README.md', { headers: { 'Content-Type': 'application/xml' }, body: proppatch }),
  };
}

// Submits a form (POST, text/plain) from the page into a hidden frame and
// resolves with the status the server answered, as the browser saw it.
export async function formPost(t, action) {
  const answered = t.page.waitForResponse((r) => r.url() === action && r.request().method() === 'POST');
  await t.page.evaluate((url) => {
    const frame = Object.assign(document.createElement('iframe'), { name: 'sink' });
    const form = Object.assign(document.createElement('form'),
      { method: 'POST', action: url, enctype: 'text/plain', target: 'sink' });
    form.append(Object.assign(document.createElement('textarea'), { name: 'planted', value: 'planted' }));
    document.body.append(frame, form);
    form.submit();
  }, action);
  return (await answered).status();
}
