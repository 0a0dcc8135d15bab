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

describe("style sheet", () => {
  let css = "";
  beforeAll(async () => {
    css = await buildCss();
  }, 60_000);

  it.each([
    ["dark tokens", ".dark { --background: 240 10% 6%;"],
    ["running token", "--running: 158 64% 52%;"],
    ["radius", "--radius: 0.6rem;"],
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
    expect(print).toMatch(/#print-invoice \{ position: fixed; inset: 0; padding: 24px; background: #fff; color: #000; \}/);
  });
});
