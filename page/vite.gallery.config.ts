import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The component gallery of the browser tests, built beside the page. A development build, so React's
// StrictMode double mount happens there as it does under the dev server.
export default defineConfig({
  mode: "development",
  define: { "process.env.NODE_ENV": JSON.stringify("development") },
  plugins: [react()],
  root: "tests/gallery",
  base: "/",
  logLevel: "error",
  build: {
    outDir: process.env.VQ_GALLERY_OUT ?? "../../dist-gallery",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    minify: false,
  },
});
