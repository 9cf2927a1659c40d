import { defineConfig } from "vitest/config";

// Each file drives its own chromium; a couple of files at a time keep a 2-core machine responsive.
export default defineConfig({
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    testTimeout: 30_000,
    hookTimeout: 60_000,
    maxWorkers: 2,
    minWorkers: 1,
  },
});
