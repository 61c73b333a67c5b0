import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import reactRefresh from "eslint-plugin-react-refresh";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ["**/*.{ts,tsx}"],
    languageOptions: { ecmaVersion: 2022, globals: globals.browser },
    plugins: { "react-hooks": reactHooks, "react-refresh": reactRefresh },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "react-refresh/only-export-components": "off",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // The page's layers: screens reach the host only through the stores and services, and the
  // pure functions of lib/ depend on nothing above them.
  {
    files: ["src/components/**", "src/hooks/**", "src/App.tsx"],
    rules: { "no-restricted-imports": ["error", restricted(["platform"], "screens reach the host through the stores and services")] },
  },
  {
    files: ["src/stores/**", "src/services/**"],
    rules: { "no-restricted-imports": ["error", restricted(["components", "hooks"], "stores and services serve the screens, not the other way")] },
  },
  {
    files: ["src/platform/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        restricted(["services", "stores", "hooks", "components"], "the platform is the page's lowest layer above lib/"),
      ],
    },
  },
  {
    files: ["src/lib/**"],
    // A test may check a pure function against the store that uses it.
    ignores: ["src/lib/**/*.test.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        restricted(["platform", "services", "stores", "hooks", "components"], "lib/ holds pure functions only"),
      ],
    },
  },
);

function restricted(folders, message) {
  const group = folders.flatMap((f) => [`@/${f}`, `@/${f}/*`, `**/${f}`, `**/${f}/*`]);
  return { patterns: [{ group, message }] };
}
