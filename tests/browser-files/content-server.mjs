// The real server binary with the editor file service, on 127.0.0.1:8080
// over a temporary content directory, one per test file (the test files run
// one after another: the address is fixed). The directory is refilled with
// TREE before each test, so every test starts from the same files.
import { after, before, beforeEach } from 'node:test';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { until } from '../browser/harness.mjs';

export const TREE = {
  'README.md': '# Orvi content\n\nThis file lives in the content directory on disk.\n\n- edit it here\n- press Ctrl+S\n',
  'notes/todo.md': '- [ ] water the plants\n',
  'notes/archive/2023.md': '# 2023\n',
  'a/b.md': '# Nested\n\nb.md, one level down.\n',
  'src/main.py': "print('hello')\n",
};

const BINARY = process.env.ORVI_BINARY;

// Registers the server for the calling test file:
//   const server = useContentServer();                     // guest access
//   const server = useContentServer({ password: 'x' });    // user "admin" with this password
//   const server = useContentServer({ extraArgs: [...] }); // further server options
export function useContentServer({ password, extraArgs = [] } = {}) {
  const server = {
    root: null,
    out: '',
    path: (p) => join(server.root, p),
    read: (p) => readFileSync(server.path(p), 'utf8'),
    bytes: (p) => readFileSync(server.path(p)),
    exists: (p) => existsSync(server.path(p)),
    // Writes text or bytes as another program would, directories made.
    write(p, data) {
      mkdirSync(dirname(server.path(p)), { recursive: true });
      writeFileSync(server.path(p), data);
    },
    remove: (p) => rmSync(server.path(p), { force: true }),
    // Stops the server process and lets it go on: while it is stopped,
    // connections are still accepted by the kernel and a request's body
    // goes only as far as the sockets' buffers take it.
    pause: () => child.kill('SIGSTOP'),
    resume: () => child.kill('SIGCONT'),
    // The names of the files the server holds open beneath the content
    // directory ("(deleted)" for an unnamed one).
    openFiles: () => readdirSync(`/proc/${child.pid}/fd`).map((fd) => {
      try { return readlinkSync(`/proc/${child.pid}/fd/${fd}`); } catch { return ''; }
    }).filter((target) => target.startsWith(`${server.root}/`)),
    seed() {
      for (const name of readdirSync(server.root)) rmSync(join(server.root, name), { recursive: true, force: true });
      for (const [p, text] of Object.entries(TREE)) {
        mkdirSync(dirname(server.path(p)), { recursive: true });
        writeFileSync(server.path(p), text);
      }
    },
  };
  let work;
  let args;
  let child;
  let exited = null;

  async function start() {
    const out = server.out.length;
    exited = null;
    child = spawn(BINARY, args, { env: { ...process.env, HOME: join(work, 'home') }, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (d) => { server.out += d; });
    child.stderr.on('data', (d) => { server.out += d; });
    const self = child;
    child.on('exit', (code, signal) => { if (child === self) exited = { code, signal }; });
    await until(() => exited || server.out.includes('Listening on http://127.0.0.1:8080', out),
      'the server to listen', 10000);
    if (exited) throw new Error(`the server exited (${JSON.stringify(exited)}):\n${server.out}`);
    if (!server.out.includes('/api/files', out)) throw new Error(`the banner names no file service:\n${server.out}`);
  }

  async function stop() {
    if (child && !exited) {
      child.kill('SIGTERM');
      await until(() => exited, 'the server to stop', 5000).catch(async () => {
        child.kill('SIGKILL');
        await until(() => exited, 'the server to be killed', 5000);
      });
    }
  }

  // Stops the server and starts it again on the same address and directory.
  // `meanwhile`: what happens while none runs.
  server.restart = async (meanwhile = () => {}) => {
    await stop();
    await meanwhile();
    await start();
  };

  before(async () => {
    if (!BINARY) throw new Error('ORVI_BINARY names no server binary (run through run.sh)');
    work = mkdtempSync(join(tmpdir(), 'orvi-files-'));
    server.root = join(work, 'content');
    mkdirSync(server.root);
    mkdirSync(join(work, 'home'));
    args = ['-c', server.root, '--file-api'];
    if (password === undefined) {
      args.push('--dav-guest');
    } else {
      writeFileSync(join(work, 'pass'), `${password}\n`, { mode: 0o600 });
      args.push('--dav-user', 'admin', '--dav-pass-file', join(work, 'pass'));
    }
    args.push(...extraArgs);
    await start();
  });

  beforeEach(() => server.seed());

  after(async () => {
    await stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  return server;
}
