// The shape of the build the program embeds: one index.html with nothing inline, one module script,
// one stylesheet and the four fonts, all under /assets/ with hashed names.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { expect, test } from "vitest";
import { PAGE_DIST } from "./harness";

test("index.html, one script module, one stylesheet and four fonts", () => {
  expect(readdirSync(PAGE_DIST).sort()).toEqual(["assets", "index.html"]);
  const assets = readdirSync(path.join(PAGE_DIST, "assets")).sort();
  expect(assets.map((name) => name.replace(/-[A-Za-z0-9_-]{8}\./, "-HASH.")).sort()).toEqual([
    "geist-latin-HASH.woff2",
    "geist-latin-ext-HASH.woff2",
    "geist-mono-latin-HASH.woff2",
    "geist-mono-latin-ext-HASH.woff2",
    "index-HASH.css",
    "index-HASH.js",
  ]);
  const html = readFileSync(path.join(PAGE_DIST, "index.html"), "utf8");
  const script = assets.find((name) => name.endsWith(".js"));
  const style = assets.find((name) => name.endsWith(".css"));
  expect(html).toContain(`<script type="module" crossorigin src="/assets/${script}"></script>`);
  expect(html).toContain(`<link rel="stylesheet" crossorigin href="/assets/${style}">`);
  expect(html.match(/<script\b/g)).toHaveLength(1);
  expect(html).not.toMatch(/<style\b|\sstyle=|\son[a-z]+=/i);
  expect(html).toContain('<meta name="theme-color" content="#f4f4f5" />');
  const css = readFileSync(path.join(PAGE_DIST, "assets", style!), "utf8");
  for (const font of assets.filter((name) => name.endsWith(".woff2"))) expect(css).toContain(`/assets/${font}`);
});
