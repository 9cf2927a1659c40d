// The key and marker rules, with the cases the store's own tests use, so both sides agree.
import { describe, expect, test } from "vitest";
import { firstLine, renameMarkers, sameKey, templateKeys, validKey, MARKER_PATTERN } from "../../src/library/text";

describe("validKey", () => {
  test.each([
    ["surrounding spaces are trimmed", " tone ", true],
    ["40 characters", "k".repeat(40), true],
    ["41 characters", "k".repeat(41), false],
    ["40 two-byte characters", "\u00E9".repeat(40), true],
    ["41 two-byte characters", "\u00E9".repeat(41), false],
    ["40 astral characters count as 40", "\u{1F600}".repeat(40), true],
    ["40 characters padded with white space", " \u3000" + "k".repeat(40) + "\t\n", true],
    ["NEL is white space to the store", "\u0085tone\u0085", true],
    ["a byte order mark is not white space to the store", "\uFEFF" + "k".repeat(40), false],
    ["inner space", "a b", true],
    ["inner line feed", "a\nb", false],
    ["inner carriage return", "a\rb", false],
    ["line breaks at the ends are trimmed", "\ntone\n", true],
    ["opening brace", "a{b", false],
    ["closing brace", "a}", false],
    ["empty", "", false],
    ["blank", " \t\u3000 ", false],
    ["other characters are allowed", "ton\u00E9 #1 \u{1F600}", true],
  ])("%s", (_name, key, valid) => {
    expect(validKey(key)).toBe(valid);
  });
});

describe("sameKey", () => {
  test.each([
    ["case and trimming", " Tone ", "TONE", true],
    ["inner spaces are not collapsed", "to ne", "tone", false],
    ["different keys", "tone", "style", false],
    ["non-ascii case", "\u00C9T\u00C9", "\u00E9t\u00E9", true],
    ["capital I with dot above maps to two characters", "\u0130", "i\u0307", true],
    ["capital I with dot above is not a plain i", "\u0130", "i", false],
    ["final sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", true],
    ["medial sigma at the end is not final", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C3", false],
    ["no case folding beyond lower-casing", "STRASSE", "stra\u00DFe", false],
    ["no normalisation", "\u00E9", "e\u0301", false],
    ["unicode white space is trimmed", "\u3000tone\u00A0", "Tone", true],
  ])("%s", (_name, left, right, same) => {
    expect(sameKey(left, right)).toBe(same);
    expect(sameKey(right, left)).toBe(same);
  });
});

describe("templateKeys", () => {
  test.each([
    ["plain marker", "{{tone}}", ["tone"]],
    ["spaces inside are trimmed", "{{ tone }}", ["tone"]],
    ["case and inner spacing kept", "x {{ Tone  Of Voice }} y", ["Tone  Of Voice"]],
    ["empty", "{{}}", []],
    ["blank", "{{ }}", []],
    ["third opening brace", "{{{a}}", []],
    ["fourth opening brace opens at the second pair", "{{{{a}}", ["a"]],
    ["failed candidate lets a later opening close", "{{a {{b}}", ["b"]],
    ["third closing brace stays text", "{{a}}}", ["a"]],
    ["single closing brace inside", "{{a}b}}", []],
    ["line feed inside", "{{a\nb}}", []],
    ["never closes", "{{tone and more", []],
    ["closing before opening", "}} {{a}}", ["a"]],
    ["line breaks around the key", "{{\ntone\r\n}}", ["tone"]],
    ["key too long", "{{" + "k".repeat(41) + "}} {{b}}", ["b"]],
    ["repeats count once", "{{a}}{{b}} {{a}}", ["a", "b"]],
    ["the first spelling of a key is kept", "{{Tone}} and {{tone}} and {{Style}}", ["Tone", "Style"]],
    ["unicode case", "{{ \u0130 }} {{i\u0307}} {{}} {{a}b}}", ["\u0130"]],
    ["same key in other case and spacing", "{{a}} {{A}} {{ b }}", ["a", "b"]],
    ["no markers", "no markers", []],
  ])("%s", (_name, text, keys) => {
    expect(templateKeys(text)).toEqual(keys);
  });
});

describe("renameMarkers", () => {
  test.each([
    ["every spelling of the key", "Say {{ tone }} and {{TONE}} and {{style}}", "tone", "mood", "Say {{mood}} and {{mood}} and {{style}}"],
    ["no marker of the key", "Say {{style}} {{tone}b}} {{to ne}}", "tone", "mood", "Say {{style}} {{tone}b}} {{to ne}}"],
    ["new key exactly as given", "{{tone}}\n", " Tone ", "Mood Two", "{{Mood Two}}\n"],
    ["non-ascii key", "{{\u0130}}!", "i\u0307", "i", "{{i}}!"],
    ["text around kept", "\u00E9 {{{{tone}}}} \r\n", "tone", "m", "\u00E9 {{{{m}}}} \r\n"],
  ])("%s", (_name, text, oldKey, newKey, expected) => {
    expect(renameMarkers(text, oldKey, newKey)).toBe(expected);
  });

  test("the marker pattern stays global and can be reused", () => {
    expect(MARKER_PATTERN.flags).toContain("g");
    expect("{{a}} {{b}}".match(MARKER_PATTERN)).toEqual(["{{a}}", "{{b}}"]);
    expect(renameMarkers("{{a}}", "a", "b")).toBe("{{b}}");
    expect(renameMarkers("{{a}}", "a", "b")).toBe("{{b}}");
  });
});

describe("firstLine", () => {
  test.each([
    ["first line with content, trimmed", "\n  \n  Hello there  \nmore", "Hello there"],
    ["a CR before the LF is trimmed", "Title\r\nbody", "Title"],
    ["lines split at LF only", "a\rb", "a\rb"],
    ["nothing but white space", " \n\t\n", ""],
    ["empty", "", ""],
  ])("%s", (_name, text, expected) => {
    expect(firstLine(text)).toBe(expected);
  });
});
