// @vitest-environment node
import fs from "node:fs";
import path from "node:path";
import postcss from "postcss";
import tailwind from "tailwindcss";
import tailwindConfig from "../tailwind.config";

const root = path.resolve(import.meta.dirname, "..");

// The style sheet as the build makes it, minus minification.
async function buildCss(): Promise<string> {
  const source = fs.readFileSync(path.join(root, "src/index.css"), "utf8");
  const config = { ...tailwindConfig, content: tailwindConfig.content.map((glob) => path.join(root, glob)) };
  const result = await postcss([tailwind(config)]).process(source, { from: path.join(root, "src/index.css") });
  return result.css.replace(/\s+/g, " ");
}

// The custom properties of the first rule with exactly this selector, by name.
function tokensOf(sheet: string, selector: string): Map<string, string> {
  const start = sheet.indexOf(`${selector} {`);
  if (start < 0) return new Map();
  const body = sheet.slice(start + selector.length + 2, sheet.indexOf("}", start));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

describe("style sheet", () => {
  let css = "";
  beforeAll(async () => {
    css = await buildCss();
  }, 60_000);

  it("declares every colour token again for the dark scheme, after the light one", () => {
    const light = tokensOf(css, ":root");
    const dark = tokensOf(css, ".dark");
    expect(light.size).toBeGreaterThan(0);
    const colours = [...light.keys()].filter((name) => name !== "--radius");
    expect(colours.filter((name) => !dark.has(name))).toEqual([]);
    // Both selectors weigh the same, so the later block wins while the page carries class="dark".
    expect(css.indexOf(".dark {")).toBeGreaterThan(css.indexOf(":root {"));
    expect(dark.get("--background")).not.toBe(light.get("--background"));
  });

  it("declares every token the utilities read", () => {
    const declared = tokensOf(css, ":root");
    const read = new Set([...css.matchAll(/var\((--[\w-]+)/g)].map((m) => m[1]));
    const own = [...read].filter((name) => !name.startsWith("--tw-"));
    expect(own).toEqual(expect.arrayContaining(["--running", "--radius"]));
    expect(own.filter((name) => !declared.has(name))).toEqual([]);
  });

  it.each([
    ["token colours with opacity", ".border-running\\/30 { border-color: hsl(var(--running) / 0.3); }"],
    ["radius less 2px", ".rounded-md { border-radius: calc(var(--radius) - 2px); }"],
    ["tabular digits", ".tabular { font-variant-numeric: tabular-nums; }"],
    ["no selection on the body", "user-select: none;"],
    ["dialog zoom", "--tw-enter-scale: .95"],
  ])("has %s", (_name, rule) => expect(css).toContain(rule));

  it("prints only the invoice element, fixed to the page in black on white", () => {
    const print = css.slice(css.indexOf("@media print"));
    expect(print).toContain("body * { visibility: hidden; }");
    expect(print).toContain("#print-invoice, #print-invoice * { visibility: visible; }");
    expect(print).toMatch(
      /#print-invoice \{ position: fixed; inset: 0; padding: 24px; background: #fff; color: #000; \}/,
    );
  });
});
