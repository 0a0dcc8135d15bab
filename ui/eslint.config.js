import { readdirSync } from "node:fs";
import path from "node:path";
import js from "@eslint/js";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import { importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

// What one feature may take from another: the pieces the design shares between screens.
const sharedFromFeatures = [
  "./timer/timer-store.ts", // the running timer, read by every screen that shows it
  "./timer/today.ts", // today's entries, listed by the tracker and kept fresh by the timer
  "./tracker/edit-entry-dialog.tsx", // the one entry editor, opened from the tracker and the calendar
];

// app -> features -> shared (components, lib): shared code never reaches up, features reach
// sideways only for the pieces named above.
const boundaryZones = [
  {
    target: "./src/{components,lib}/**",
    from: ["./src/app", "./src/features"],
    message: "Shared code imports no app or feature module.",
  },
  { target: "./src/features/**", from: "./src/app", message: "A feature does not import the app." },
  ...features.map((feature) => ({
    target: `./src/features/${feature}/**`,
    from: "./src/features",
    except: [`./${feature}`, ...sharedFromFeatures],
    message: "A feature imports another feature only for what the design shares (eslint.config.js).",
  })),
];

// File names are kebab-case: lowercase words joined by hyphens, with any dotted suffixes.
const kebabCase = /^[a-z0-9]+(-[a-z0-9]+)*(\.[a-z0-9]+)*$/;
const fileNames = {
  rules: {
    "kebab-case": {
      meta: { type: "suggestion", schema: [], messages: { name: "File name '{{name}}' is not kebab-case." } },
      create(context) {
        const name = path.basename(context.filename);
        return {
          Program(node) {
            if (!kebabCase.test(name)) context.report({ node, messageId: "name", data: { name } });
          },
        };
      },
    },
  },
};

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "coverage/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks, "import-x": importX, "file-names": fileNames },
    settings: {
      // The module graph (cycles, zones) is read from the TypeScript sources through the `@/` alias.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: "./tsconfig.app.json" })],
    },
    rules: {
      // The pages are not built with the React Compiler, so only the rules of hooks themselves apply.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": "error",
      "import-x/no-self-import": "error",
      "import-x/no-restricted-paths": ["error", { zones: boundaryZones }],
      "file-names/kebab-case": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["*.{js,ts}"],
    languageOptions: { globals: { ...globals.node } },
  },
);
