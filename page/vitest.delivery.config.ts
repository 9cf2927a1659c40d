import { defineConfig } from "vitest/config";

// The page's patches against the core's own answers: run by CTest (page_delivery_table), which builds
// the core's table and names it in VQ_DELIVERY_TABLE.
export default defineConfig({
  test: {
    include: ["tests/delivery/**/*.test.ts"],
    environment: "node",
  },
});
