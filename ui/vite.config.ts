import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The shell embeds exactly one document, one script and one style sheet,
// so code splitting and inlined assets are turned off.
export default defineConfig({
  plugins: [react()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    target: "es2022",
    // terser packs about 5 % smaller than esbuild after Brotli, which the embedded pages are stored in.
    minify: "terser",
    // ASCII only: one character outside Latin-1 would make the engine hold the whole source as UTF-16.
    terserOptions: { compress: { passes: 2 }, format: { comments: false, ascii_only: true } },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    // commits.ts goes first: React looks for its developer-tools hook as it loads.
    setupFiles: ["./src/test/commits.ts", "./src/test/setup.ts"],
    css: false,
    restoreMocks: true,
    // Screen tests type through user-event; under a full parallel run they need more than 5 s.
    testTimeout: 30_000,
    // Local-time code is checked in two zones: one without clock changes and
    // one with them. Files whose results depend on the zone join the second.
    projects: [
      { extends: true, test: { name: "tz-tashkent", env: { TZ: "Asia/Tashkent" } } },
      {
        extends: true,
        test: {
          name: "tz-berlin",
          env: { TZ: "Europe/Berlin" },
          include: ["src/lib/dates.test.ts", "src/features/{tracker,timesheet,calendar}/**/*.test.{ts,tsx}"],
        },
      },
    ],
  },
});
