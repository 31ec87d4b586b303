// Turns the page's build output and the shell's start-up scripts into one C++ source file:
// every file Brotli-compressed, the scripts kept as text with their CSP hashes, and the CSP
// hashes of the inline scripts of the page file (index.html).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';

const [, , distDir, scriptsDir, outFile] = process.argv;
if (!distDir || !scriptsDir || !outFile) {
  console.error('usage: embed_web.mjs DIST_DIR SCRIPTS_DIR OUT.cpp');
  process.exit(2);
}

function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? walk(full) : [full];
  });
}

const files = walk(distDir)
  .map((full) => ({ key: '/' + path.relative(distDir, full).split(path.sep).join('/'), full }))
  .sort((a, b) => (Buffer.compare(Buffer.from(a.key), Buffer.from(b.key))));
if (!files.some((f) => f.key === '/index.html')) {
  console.error(`no index.html in ${distDir}`);
  process.exit(1);
}

const cString = (text) => JSON.stringify(text).replace(/\?/g, '\\?');
const bytes = (buf) => {
  const parts = [];
  for (let i = 0; i < buf.length; i += 24) parts.push(Array.from(buf.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, '0')}`).join(','));
  return parts.join(',\n');
};

let out = '// Generated at build time from the page build; do not edit.\n#include "context/app_context.h"\n\nnamespace quill::generated {\nnamespace {\n';
files.forEach((f, i) => {
  const compressed = zlib.brotliCompressSync(fs.readFileSync(f.full), {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_LGWIN]: 22 },
  });
  out += `const unsigned char kFile${i}[] = {\n${bytes(compressed)}};\n`;
});
out += 'const EmbeddedAsset kFiles[] = {\n';
files.forEach((f, i) => { out += `  {${cString(f.key)}, {kFile${i}, sizeof kFile${i}}},\n`; });
out += '};\n';

const scripts = fs.readdirSync(scriptsDir).filter((n) => n.endsWith('.js')).sort()
  .map((n) => fs.readFileSync(path.join(scriptsDir, n), 'utf8'));
const hashes = scripts.map((s) => `'sha256-${crypto.createHash('sha256').update(s, 'utf8').digest('base64')}'`);
out += `const std::string_view kScripts[] = {\n${scripts.map((s) => `  ${cString(s)}`).join(',\n')}};\n`;
out += `const std::string_view kScriptHashes[] = {\n${hashes.map((h) => `  ${cString(h)}`).join(',\n')}};\n`;
const sha256 = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const page = fs.readFileSync(path.join(distDir, 'index.html'), 'utf8');
const inline = [];
for (const [, attributes, body] of page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)) {
  if (/\ssrc=/.test(attributes)) continue;
  // Only plain inline scripts are hashed; anything else inline would be refused by the policy.
  if (attributes.trim() !== '') {
    console.error(`an inline script of ${distDir}/index.html has attributes (${attributes.trim()}); it would not be allowed`);
    process.exit(1);
  }
  inline.push(sha256(body));
}
out += `const std::string_view kPageScriptHashes[] = {\n${inline.map((h) => `  ${cString(h)}`).join(',\n')}${inline.length === 0 ? '  ""' : ''}};\n`;
out += `}  // namespace\n\nAssetTable asset_table() { return AssetTable{kFiles, kScripts, kScriptHashes, std::span(kPageScriptHashes, ${inline.length})}; }\n\n}  // namespace quill::generated\n`;

fs.mkdirSync(path.dirname(outFile), { recursive: true });
const tmp = outFile + '.tmp';
fs.writeFileSync(tmp, out);
fs.renameSync(tmp, outFile);
