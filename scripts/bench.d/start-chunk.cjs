// What the entry document loads before anything else (index.html, its script, preloads and style
// sheets), raw and Brotli. Shared by the bundle and start-up benches.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

function sizes(files) {
  let raw = 0;
  let br = 0;
  for (const f of files) {
    const body = fs.readFileSync(f);
    raw += body.length;
    br += zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { files: files.length, rawKiB: raw / 1024, brotliKiB: br / 1024 };
}

function startChunkFiles(dist) {
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const refs = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((m) => path.join(dist, m[1]));
  return [path.join(dist, 'index.html'), ...new Set(refs)];
}

const startChunk = (dist) => sizes(startChunkFiles(dist));

module.exports = { sizes, startChunk };
