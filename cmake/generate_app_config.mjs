// Turns config/vellum-quills.json and the icon it names into C++ constants (panel_core/app_config.h).
//
//   node generate_app_config.mjs shared CONFIG OUT
//       everything both executables share, the default window icon decoded to RGBA included
//   node generate_app_config.mjs identity CONFIG OUT IDENTIFIER [ENDPOINT PUBLIC_KEY CA_FILE [AUTOMATION]]
//       the identifier and the updater settings of one executable; an empty ENDPOINT or
//       PUBLIC_KEY keeps the configured one; CA_FILE (certificate authorities trusted for the feed
//       instead of the system's) is empty unless given; AUTOMATION "on" lets WebKitWebDriver drive
//       the executable when it is started with --automation
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { cppBytes, cppString, fail, GENERATED_NOTICE } from './cpp_source.mjs';

const ICON_SIZE = 32;
const DIRECTIVES = ['default-src', 'script-src', 'style-src', 'img-src', 'connect-src', 'object-src', 'base-uri',
  'frame-src'];
const PERMISSION_COUNT = 18;

// 8-bit RGBA (or RGB, given full alpha) pixels of a non-interlaced PNG, row by row.
function decodePng(bytes, source) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!bytes.subarray(0, 8).equals(signature)) fail(`${source}: not a PNG file`);
  let at = 8;
  let header = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
        interlace: body[12] };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (!header) fail(`${source}: no IHDR chunk`);
  const channels = { 2: 3, 6: 4 }[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    fail(`${source}: only 8-bit RGB or RGBA PNGs without interlacing are supported`);
  }
  const { width, height } = header;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) fail(`${source}: image data of the wrong size`);
  const rows = Buffer.alloc(height * stride);
  for (let row = 0; row < height; row++) {
    const filter = raw[row * (stride + 1)];
    const line = raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? rows[row * stride + x - channels] : 0;
      const up = row > 0 ? rows[(row - 1) * stride + x] : 0;
      const upLeft = row > 0 && x >= channels ? rows[(row - 1) * stride + x - channels] : 0;
      let predictor;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        case 3: predictor = (left + up) >> 1; break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
          predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default: fail(`${source}: unknown filter ${filter}`);
      }
      rows[row * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  if (channels === 4) return { width, height, rgba: rows };
  const rgba = Buffer.alloc(width * height * 4);
  for (let pixel = 0; pixel < width * height; pixel++) {
    rows.copy(rgba, pixel * 4, pixel * 3, pixel * 3 + 3);
    rgba[pixel * 4 + 3] = 255;
  }
  return { width, height, rgba };
}

function requireKeys(object, keys, where) {
  for (const key of keys) if (!(key in object)) fail(`${where}: missing "${key}"`);
}

function checkUpdater(endpoint, publicKey) {
  if (!/^https:\/\/[^/?#]+\/updates\/latest\.json$/.test(endpoint)) {
    fail(`updater endpoint must be an HTTPS address ending in /updates/latest.json: ${endpoint}`);
  }
  const decoded = Buffer.from(publicKey, 'base64');
  const lines = decoded.toString('utf8').split('\n');
  if (publicKey.length !== 152 || decoded.toString('base64') !== publicKey || lines.length !== 3 ||
      !lines[0].startsWith('untrusted comment: ') || Buffer.from(lines[1], 'base64').length !== 42) {
    fail('updater public key must be a minisign public key file in base64 (152 characters)');
  }
}

function shared(config, configPath) {
  requireKeys(config, ['productName', 'version', 'description', 'build', 'windows', 'security'], configPath);
  if (!/^\d+\.\d+\.\d+$/.test(config.version)) fail(`version is not a semantic version: ${config.version}`);
  const windows = config.windows;
  if (windows.length !== 1 || windows[0].label !== 'main') fail('the configuration has exactly one window, "main"');
  const window = windows[0];
  requireKeys(window, ['page', 'title', 'width', 'height', 'minWidth', 'minHeight', 'centred', 'resizable',
    'maximisable', 'minimisable', 'closable', 'visible', 'focused', 'transparent', 'backgroundColour', 'decorations',
    'shadow', 'alwaysOnTop', 'skipTaskbar', 'acceptFirstMouse', 'theme', 'zoomHotkeys'], 'window "main"');
  const csp = config.security.contentSecurityPolicy;
  if (csp.length !== DIRECTIVES.length || csp.some(([name], index) => name !== DIRECTIVES[index])) {
    fail(`the security policy has the directives ${DIRECTIVES.join(', ')}, in this order`);
  }
  const permissions = config.security.pagePermissions;
  if (permissions.operations.length !== PERMISSION_COUNT) fail(`the page has ${PERMISSION_COUNT} permissions`);
  if (permissions.windows.length !== 1) fail('page permissions are granted to exactly one window');
  const icons = config.build.icons;
  if (icons.length !== 2) fail('the build names two icons');
  const icon = decodePng(readFileSync(join(dirname(configPath), icons[0])), icons[0]);
  if (icon.width !== ICON_SIZE || icon.height !== ICON_SIZE) fail(`${icons[0]} must be ${ICON_SIZE} × ${ICON_SIZE}`);

  const text = (value) => cppString(String(value));
  const number = (value) => (Number.isInteger(value) ? `${value}.0` : String(value));
  const flag = (value) => (value ? 'true' : 'false');
  const [red, green, blue, alpha] = window.backgroundColour;
  return `// From config/vellum-quills.json and ${icons[0]}.
${GENERATED_NOTICE}
#include "panel_core/app_config.h"

namespace vellum_quills::app_config {

const std::string_view PRODUCT_NAME = ${text(config.productName)};
const std::string_view VERSION = ${text(config.version)};
const std::string_view DESCRIPTION = ${text(config.description)};
const std::string_view DEVELOPMENT_URL = ${text(config.build.developmentUrl)};
const std::array<std::string_view, 2> BUNDLE_ICONS = {${icons.map(text).join(', ')}};

const ConfiguredWindow MAIN_WINDOW = {
    .label = ${text(window.label)},
    .page = ${text(window.page)},
    .title = ${text(window.title)},
    .width = ${number(window.width)},
    .height = ${number(window.height)},
    .min_width = ${number(window.minWidth)},
    .min_height = ${number(window.minHeight)},
    .centred = ${flag(window.centred)},
    .resizable = ${flag(window.resizable)},
    .maximisable = ${flag(window.maximisable)},
    .minimisable = ${flag(window.minimisable)},
    .closable = ${flag(window.closable)},
    .visible = ${flag(window.visible)},
    .focused = ${flag(window.focused)},
    .transparent = ${flag(window.transparent)},
    .background = {${red}, ${green}, ${blue}, ${alpha}},
    .decorations = ${flag(window.decorations)},
    .shadow = ${flag(window.shadow)},
    .always_on_top = ${flag(window.alwaysOnTop)},
    .skip_taskbar = ${flag(window.skipTaskbar)},
    .accept_first_mouse = ${flag(window.acceptFirstMouse)},
    .theme = ${text(window.theme)},
    .zoom_hotkeys = ${flag(window.zoomHotkeys)},
};

const std::array<CspDirective, 8> CSP_DIRECTIVES = {{
${csp.map(([name, sources]) => `    {${text(name)}, ${text(sources)}},`).join('\n')}
}};

const std::string_view PERMITTED_WINDOW = ${text(permissions.windows[0])};
const std::array<PagePermission, ${PERMISSION_COUNT}> PAGE_PERMISSIONS = {{
${permissions.operations.map(([area, operation]) => `    {${text(area)}, ${text(operation)}},`).join('\n')}
}};

const std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> DEFAULT_WINDOW_ICON = ${cppBytes(icon.rgba)};

}  // namespace vellum_quills::app_config
`;
}

function identity(config, identifier, endpoint, publicKey, caFile, automation) {
  const updater = config.updater;
  const chosenEndpoint = endpoint || updater.endpoint;
  const chosenKey = publicKey || updater.publicKey;
  checkUpdater(chosenEndpoint, chosenKey);
  return `// From config/vellum-quills.json and the build's identifier.
${GENERATED_NOTICE}
#include "panel_core/app_config.h"

namespace vellum_quills::app_config {

const std::string_view IDENTIFIER = ${cppString(identifier)};
const UpdaterSettings UPDATER = {
    ${cppString(chosenEndpoint)},
    ${cppString(chosenKey)},
    ${cppString(caFile || '')},
};
const bool AUTOMATION_ALLOWED = ${automation === 'on' ? 'true' : 'false'};

}  // namespace vellum_quills::app_config
`;
}

const [mode, configPath, out, identifier, endpoint, publicKey, caFile, automation] = process.argv.slice(2);
let config;
try {
  config = JSON.parse(readFileSync(configPath, 'utf8'));
} catch (error) {
  fail(`${configPath}: ${error.message}`);
}
if (mode === 'shared') writeFileSync(out, shared(config, configPath));
else if (mode === 'identity' && identifier) {
  if (automation !== undefined && automation !== 'on' && automation !== 'off') {
    fail(`AUTOMATION is "on" or "off": ${automation}`);
  }
  writeFileSync(out, identity(config, identifier, endpoint, publicKey, caFile, automation));
} else {
  fail('usage: generate_app_config.mjs shared CONFIG OUT | identity CONFIG OUT IDENTIFIER [ENDPOINT KEY CA_FILE [AUTOMATION]]');
}
