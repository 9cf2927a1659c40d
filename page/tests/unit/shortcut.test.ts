import { expect, test } from "vitest";
import { isSearchShortcut } from "../../src/shell/useSearchShortcut";

const key = (key: string, modifiers: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...modifiers,
});

test.each([
  ["Control+k", key("k", { ctrlKey: true }), true],
  ["Control+K (caps lock)", key("K", { ctrlKey: true }), true],
  ["Command+k", key("k", { metaKey: true }), true],
  ["plain k", key("k"), false],
  ["Control+Shift+K", key("K", { ctrlKey: true, shiftKey: true }), false],
  ["Control+Alt+k", key("k", { ctrlKey: true, altKey: true }), false],
  ["Control+j", key("j", { ctrlKey: true }), false],
])("%s", (_name, event, taken) => {
  expect(isSearchShortcut(event)).toBe(taken);
});
