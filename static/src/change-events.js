// The server's change feed (GET /api/events, server-sent events) for a
// page: fn(change) for each change beneath the content directory,
// { kind, path, from, is_dir } with kind "created", "changed", "deleted" or
// "moved", and { kind: "resync" } when changes may have been missed (the
// feed says so, or the stream broke and is back: a server restart). The
// browser reconnects a broken stream by itself; one refused outright (no
// feed on this server, too many listeners) is tried again later, less and
// less often. onState('ready') once every change from then on is seen,
// onState('down') while the stream is broken.

const RETRY_FIRST_MS = 2000;
const RETRY_MAX_MS = 60000;

export function listenForChanges(onChange, onState = () => {}) {
  if (typeof EventSource !== 'function') return { close() {} };
  let source = null;
  let ready = false;
  let closed = false;
  let timer = null;
  let retry = RETRY_FIRST_MS;

  function open() {
    timer = null;
    source = new EventSource('/api/events');
    source.addEventListener('ready', () => {
      retry = RETRY_FIRST_MS;
      // Whatever changed while the stream was down went unseen.
      if (ready) onChange({ kind: 'resync' });
      ready = true;
      onState('ready');
    });
    source.addEventListener('change', (event) => {
      let change;
      try {
        change = JSON.parse(event.data);
      } catch {
        return;
      }
      if (change && typeof change.path === 'string') onChange(change);
    });
    source.addEventListener('resync', () => onChange({ kind: 'resync' }));
    source.addEventListener('error', () => {
      if (closed) return;
      onState('down');
      if (source.readyState !== EventSource.CLOSED) return;
      source = null;
      timer = setTimeout(open, retry);
      retry = Math.min(retry * 2, RETRY_MAX_MS);
    });
  }
  open();

  return {
    close() {
      closed = true;
      if (timer !== null) clearTimeout(timer);
      if (source) source.close();
    },
  };
}

// Whether `path` is `dir` or lies beneath it.
export const isWithin = (path, dir) => path === dir || path.startsWith(`${dir}/`);
