import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The build is what the executable embeds: index.html, one module script, one stylesheet and the four
// font files under /assets/, nothing inline (the content security policy admits no inline code).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: process.env.VQ_PAGE_OUT ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index-[hash].js",
        chunkFileNames: "assets/index-[hash].js",
        // "geist-latin-wght-normal.woff2" becomes "geist-latin-<hash>.woff2".
        assetFileNames: (asset) => {
          const name = (asset.names?.[0] ?? "asset").replace(/-wght-normal(?=\.woff2$)/, "");
          return name.endsWith(".css") ? "assets/index-[hash][extname]" : `assets/${name.replace(/\.[^.]+$/, "")}-[hash][extname]`;
        },
        inlineDynamicImports: true,
      },
    },
  },
});
