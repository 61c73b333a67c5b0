import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  // The host serves dist/ from its embedded table at the root of its own scheme.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts stay separate files: the host decompresses one entry per request.
    assetsInlineLimit: 0,
    target: "es2022",
    // The warning is about downloads: this page is read from the program's own memory, where one
    // script of some 530 kB loads at once and more files would only add requests. The limit sits
    // above today's script, so a growth by half again still shows.
    chunkSizeWarningLimit: 800,
  },
  test: {
    environment: "jsdom",
    globals: false,
    setupFiles: ["./src/test/setup.ts"],
    css: false,
    // Dialog and popover tests drive real Radix parts through user-event; under a full parallel
    // run on a small machine they can take several seconds each.
    testTimeout: 20000,
  },
});
