// Modrinth's API and CDN on loopback HTTPS for the content tests: a test CA made with openssl, one
// server for both host names, and bodies served by path (the query is ignored, as the versions of a
// project are published already filtered). `hostArgs(mirror)` points a test host at it and at the
// game mirror (without the mirror's own Modrinth hosts) with one CA bundle.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export const kModrinthHosts = ['api.modrinth.com', 'cdn.modrinth.com'];

function makeCertificates(dir) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  const key = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...key, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Pellix content test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...key, '-keyout', 'leaf.key', '-out', 'leaf.csr', '-subj', `/CN=${kModrinthHosts[0]}`);
  writeFileSync(join(dir, 'leaf.ext'), `subjectAltName=${kModrinthHosts.map((h) => `DNS:${h}`).join(',')}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl('x509', '-req', '-in', 'leaf.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'leaf.pem', '-days', '2', '-extfile', 'leaf.ext');
}

export const sha1 = (bytes) => createHash('sha1').update(bytes).digest('hex');
export const sha512 = (bytes) => createHash('sha512').update(bytes).digest('hex');

// A ZIP archive of the given files, made by the zip program from a scratch folder.
export function zipOf(files) {
  const work = mkdtempSync(join(tmpdir(), 'pellix-zip-'));
  try {
    for (const [name, body] of Object.entries(files)) {
      mkdirSync(dirname(join(work, 'tree', name)), { recursive: true });
      writeFileSync(join(work, 'tree', name), body);
    }
    execFileSync('zip', ['-q', '-r', join(work, 'out.zip'), '.'], { cwd: join(work, 'tree') });
    return readFileSync(join(work, 'out.zip'));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export async function startModrinth() {
  const dir = mkdtempSync(join(tmpdir(), 'pellix-modrinth-'));
  makeCertificates(dir);
  const bodies = new Map();
  const requests = [];
  const server = https.createServer({ key: readFileSync(join(dir, 'leaf.key')), cert: readFileSync(join(dir, 'leaf.pem')) }, (req, res) => {
    requests.push(req.url);
    const path = new URL(req.url, 'https://x').pathname;
    const body = bodies.get(path);
    if (body === undefined) {
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end('{"error":"not_found"}');
      return;
    }
    res.writeHead(200, { 'Content-Type': typeof body === 'string' ? 'application/json' : 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;

  // Publishes a pack version: its files on the CDN, its archive, and its version record.
  function publishPack({ project, version, number, files, overrides, dependencies }) {
    const index = {
      formatVersion: 1,
      game: 'minecraft',
      versionId: number,
      name: 'Meadow Pack',
      files: Object.entries(files).map(([path, body]) => {
        const url = `/data/${project}/files/${version}/${path}`;
        bodies.set(url, Buffer.from(body));
        return { path, hashes: { sha1: sha1(body), sha512: sha512(body) }, downloads: [`https://cdn.modrinth.com${url}`], fileSize: Buffer.byteLength(body) };
      }),
      dependencies,
    };
    const archive = zipOf({
      'modrinth.index.json': JSON.stringify(index),
      ...Object.fromEntries(Object.entries(overrides).map(([path, body]) => [`overrides/${path}`, body])),
    });
    const archivePath = `/data/${project}/versions/${version}/pack.mrpack`;
    bodies.set(archivePath, archive);
    bodies.set(
      `/v2/version/${version}`,
      JSON.stringify({
        id: version,
        project_id: project,
        version_number: number,
        files: [{ url: `https://cdn.modrinth.com${archivePath}`, filename: 'pack.mrpack', primary: true, hashes: { sha512: sha512(archive), sha1: sha1(archive) }, size: archive.length }],
      }),
    );
  }

  return {
    port,
    requests,
    publishPack,
    // A JSON answer (text or value), or raw bytes for a Buffer.
    put: (path, body) => bodies.set(path, typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body)),
    // The test host's arguments for this server and the game mirror, trusting both CAs.
    hostArgs(mirror) {
      const bundle = join(dir, 'bundle.pem');
      const mirrorCa = mirror.hostArgs[mirror.hostArgs.indexOf('--ca-file') + 1];
      writeFileSync(bundle, readFileSync(mirrorCa, 'utf8') + readFileSync(join(dir, 'ca.pem'), 'utf8'));
      // The mirror's own corner of Modrinth gives way to this one.
      const pairs = [];
      for (let i = 0; i < mirror.hostArgs.length; i += 2) pairs.push([mirror.hostArgs[i], mirror.hostArgs[i + 1]]);
      const mirrorArgs = pairs
        .filter(([flag, value]) => flag === '--host-map' && !kModrinthHosts.includes(value.split('=')[0]))
        .flat();
      return [...mirrorArgs, ...kModrinthHosts.flatMap((h) => ['--host-map', `${h}=127.0.0.1:${port}`]), '--ca-file', bundle];
    },
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
