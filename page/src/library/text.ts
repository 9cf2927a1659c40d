// Text rules the page shares with the store, so markers, labels and keys agree on both sides.

// Unicode White_Space, the set the store trims; JavaScript's own trim() differs (it trims U+FEFF
// and keeps U+0085).
const WHITE_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const LEADING = new RegExp(`^[${WHITE_SPACE}]+`);
const TRAILING = new RegExp(`[${WHITE_SPACE}]+$`);

export function trimText(text: string): string {
  return text.replace(LEADING, "").replace(TRAILING, "");
}

export function isBlank(text: string): boolean {
  return trimText(text) === "";
}

export const MAX_KEY_LENGTH = 40;

export function validKey(key: string): boolean {
  const trimmed = trimText(key);
  if (trimmed === "" || /[{}\r\n]/.test(trimmed)) return false;
  return [...trimmed].length <= MAX_KEY_LENGTH;
}

// toLowerCase applies the full Unicode lower-case mapping (final sigma included), as the store does.
export function sameKey(a: string, b: string): boolean {
  return trimText(a).toLowerCase() === trimText(b).toLowerCase();
}

export const MARKER_PATTERN = /\{\{([^{}\r\n]*)\}\}/g;

// The distinct marker keys in order of first appearance. A "{{" inside a rejected span can still open
// a marker, so the search resumes two characters after a rejected opening.
export function templateKeys(text: string): string[] {
  const keys: string[] = [];
  let position = 0;
  for (;;) {
    const open = text.indexOf("{{", position);
    if (open < 0) break;
    const close = text.indexOf("}}", open + 2);
    if (close < 0) break;
    const inner = text.slice(open + 2, close);
    if (validKey(inner)) {
      const key = trimText(inner);
      if (!keys.some((known) => sameKey(known, key))) keys.push(key);
      position = close + 2;
    } else {
      position = open + 2;
    }
  }
  return keys;
}

export function renameMarkers(text: string, oldKey: string, newKey: string): string {
  return text.replace(MARKER_PATTERN, (marker, inner: string) => (sameKey(inner, oldKey) ? `{{${newKey}}}` : marker));
}

export function firstLine(text: string): string {
  for (const line of text.split("\n")) {
    const trimmed = trimText(line);
    if (trimmed !== "") return trimmed;
  }
  return "";
}
