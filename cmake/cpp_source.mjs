// Helpers shared by the build steps that write C++ sources.

// A C++ string literal of UTF-8 text: quotes, backslashes and control characters escaped, the
// rest written as it is (the sources are UTF-8).
export function cppString(text) {
  let out = '"';
  for (const byte of Buffer.from(text, 'utf8')) {
    if (byte === 0x22 || byte === 0x5c) out += '\\' + String.fromCharCode(byte);
    else if (byte < 0x20 || byte === 0x7f) out += '\\' + byte.toString(8).padStart(3, '0');
    else out += String.fromCharCode(byte);
  }
  return Buffer.from(out + '"', 'latin1').toString('utf8');
}

// The bytes as a brace list, 24 to a line.
export function cppBytes(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 24) {
    lines.push('    ' + Array.from(bytes.subarray(at, at + 24), (byte) => `${byte},`).join(''));
  }
  return `{\n${lines.join('\n')}\n}`;
}

export function fail(message) {
  process.stderr.write(`${message}\n`);
  process.exit(1);
}

export const GENERATED_NOTICE = '// Generated when the program is built; edit the sources named above instead.';
