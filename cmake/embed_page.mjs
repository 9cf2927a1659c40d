// Compiles the page's build folder into the program: every file Brotli-compressed under its URL
// path, the hash sources of the page's script files, and for each HTML file the hashes of its
// inline scripts and styles (panel_core/embedded_assets.h).
//
//   node embed_page.mjs PAGE_FOLDER OUT
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { cppBytes, cppString, fail, GENERATED_NOTICE } from './cpp_source.mjs';

function filesBelow(folder) {
  const files = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...filesBelow(path));
    else if (entry.isFile()) files.push(path);
  }
  return files;
}

const hashSource = (bytes) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

// Inline elements only: a script with a src attribute runs from its file, which 'self' allows.
function inlineHashes(html, element) {
  const pattern = new RegExp(`<${element}\\b([^>]*)>([\\s\\S]*?)</${element}\\s*>`, 'gi');
  const hashes = [];
  for (const [, attributes, body] of html.matchAll(pattern)) {
    if (element === 'script' && /\bsrc\s*=/i.test(attributes)) continue;
    hashes.push(hashSource(Buffer.from(body, 'utf8')));
  }
  return hashes;
}

const [folder, out] = process.argv.slice(2);
if (!folder || !out) fail('usage: embed_page.mjs PAGE_FOLDER OUT');
let paths;
try {
  paths = filesBelow(folder).map((file) => '/' + relative(folder, file).split(sep).join('/'))
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
} catch (error) {
  fail(`${folder}: ${error.message}`);
}
if (!paths.includes('/index.html')) fail(`${folder} has no index.html`);

const arrays = [];
const records = [];
const scriptHashes = [];
paths.forEach((path, index) => {
  const bytes = readFileSync(join(folder, path));
  const compressed = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  arrays.push(`const std::uint8_t asset_${index}[] = ${cppBytes(compressed)};`);
  let scripts = '{}';
  let styles = '{}';
  if (path.endsWith('.html')) {
    const html = bytes.toString('utf8');
    const list = (hashes) => (hashes.length ? `{${hashes.map(cppString).join(', ')}}` : '{}');
    const inlineScripts = inlineHashes(html, 'script');
    const inlineStyles = inlineHashes(html, 'style');
    if (inlineScripts.length) arrays.push(`const std::string_view inline_scripts_${index}[] = ${list(inlineScripts)};`);
    if (inlineStyles.length) arrays.push(`const std::string_view inline_styles_${index}[] = ${list(inlineStyles)};`);
    if (inlineScripts.length) scripts = `inline_scripts_${index}`;
    if (inlineStyles.length) styles = `inline_styles_${index}`;
  }
  if (path.endsWith('.js') || path.endsWith('.mjs')) scriptHashes.push(hashSource(bytes));
  records.push(`    {${cppString(path)}, asset_${index}, ${bytes.length}, ${scripts}, ${styles}},`);
});

writeFileSync(out, `// From the page's build folder.
${GENERATED_NOTICE}
#include "panel_core/embedded_assets.h"

namespace vellum_quills::embedded_assets {

namespace {

${arrays.join('\n\n')}

const EmbeddedAsset assets[] = {
${records.join('\n')}
};

${scriptHashes.length ? `const std::string_view script_hashes[] = {${scriptHashes.map(cppString).join(', ')}};\n` : ''}
}  // namespace

const std::span<const EmbeddedAsset> ASSETS = assets;
const std::span<const std::string_view> SCRIPT_HASHES = ${scriptHashes.length ? 'script_hashes' : '{}'};

}  // namespace vellum_quills::embedded_assets
`);
