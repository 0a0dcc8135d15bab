#!/usr/bin/env node
// What each dependency costs in the built page script: builds the pages with their own Vite
// configuration (into a temporary folder), takes every module's code as the bundle holds it after
// tree shaking, groups it by npm package (the pages' own code by its folder under src/), and packs
// each group as the build does: terser with the build's options, then Brotli at quality 11.
//   node bench/page-deps.mjs [--top N]
// A group packed alone compresses a little worse than inside the whole script, so beside its own
// Brotli size the report gives its share of the real script's, in proportion.
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import zlib from "node:zlib";

const args = process.argv.slice(2);
const topIndex = args.indexOf("--top");
const top = topIndex >= 0 ? Number(args[topIndex + 1]) : Infinity;

const ui = path.resolve(import.meta.dirname, "..", "ui");
// Tailwind and PostCSS find their configuration from the working folder.
process.chdir(ui);
const fromUi = createRequire(path.join(ui, "package.json"));
const { build } = await import(pathToFileURL(fromUi.resolve("vite")).href);
const { minify } = await import(pathToFileURL(fromUi.resolve("terser")).href);

const brotli = (data) =>
  zlib.brotliCompressSync(data, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  }).length;

// "…/node_modules/@scope/name/…" -> "@scope/name"; the pages' own files -> "src/<folder>".
function groupOf(id) {
  const clean = id.replace(/^\0/, "").replace(/\?.*$/, "");
  const at = clean.lastIndexOf("/node_modules/");
  if (at >= 0) {
    const parts = clean.slice(at + "/node_modules/".length).split("/");
    return parts[0].startsWith("@") ? `${parts[0]}/${parts[1]}` : parts[0];
  }
  const own = path.relative(path.join(ui, "src"), clean);
  if (!own.startsWith("..") && !path.isAbsolute(own)) {
    const parts = own.split(path.sep);
    return parts.length > 2 && parts[0] === "features" ? `src/features/${parts[1]}` : `src/${parts.length > 1 ? parts[0] : own}`;
  }
  return "(bundler helpers)";
}

const modules = [];
const imports = new Map(); // module id -> the ids it imports, from the bundle's module graph
let script = null;
const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "kelvodrim-page-deps-"));
try {
  await build({
    root: ui,
    configFile: path.join(ui, "vite.config.ts"),
    logLevel: "error",
    build: { outDir, emptyOutDir: true },
    plugins: [
      {
        name: "page-deps-report",
        enforce: "post",
        generateBundle(_options, bundle) {
          for (const id of this.getModuleIds()) {
            const info = this.getModuleInfo(id);
            imports.set(id, [...info.importedIds, ...info.dynamicallyImportedIds]);
          }
          for (const chunk of Object.values(bundle)) {
            if (chunk.type !== "chunk") continue;
            script = chunk;
            for (const [id, info] of Object.entries(chunk.modules)) {
              if (info.code) modules.push({ id, code: info.code });
            }
          }
        },
      },
    ],
  });
  const built = fs.readdirSync(path.join(outDir, "assets")).find((f) => f.endsWith(".js"));
  script = fs.readFileSync(path.join(outDir, "assets", built));
} finally {
  fs.rmSync(outDir, { recursive: true, force: true });
}
if (!script || modules.length === 0) throw new Error("page-deps: the build gave no script with modules");

const terserOptions = {
  compress: { passes: 2 },
  format: { comments: false, ascii_only: true },
  // A group is a piece of one scope: what it declares at its top is used by the other groups.
  module: false,
  toplevel: false,
};
const groups = new Map();
for (const { id, code } of modules) {
  const name = groupOf(id);
  const group = groups.get(name) ?? { name, modules: 0, code: [] };
  group.modules += 1;
  group.code.push(code);
  groups.set(name, group);
}
const rows = [];
for (const group of groups.values()) {
  const source = group.code.join("\n");
  const min = (await minify(source, terserOptions)).code ?? "";
  rows.push({ name: group.name, modules: group.modules, raw: source.length, min: min.length, br: brotli(min) });
}
rows.sort((a, b) => b.br - a.br);

// Each package the pages import themselves, with every package that only it brings in: what
// dropping it would save. The graph is walked from the pages' own imports through packages only.
const isOwn = (name) => name.startsWith("src/");
const reachedBy = new Map(); // group -> the direct dependencies that reach it
for (const [id, targets] of imports) {
  if (!isOwn(groupOf(id))) continue;
  for (const target of targets) {
    const direct = groupOf(target);
    if (isOwn(direct) || direct === "(bundler helpers)") continue;
    const seen = new Set();
    const queue = [target];
    while (queue.length) {
      const at = queue.pop();
      if (seen.has(at)) continue;
      seen.add(at);
      const group = groupOf(at);
      if (isOwn(group)) continue;
      if (!reachedBy.has(group)) reachedBy.set(group, new Set());
      reachedBy.get(group).add(direct);
      queue.push(...(imports.get(at) ?? []));
    }
  }
}

const scriptBr = brotli(script);
const sumBr = rows.reduce((s, r) => s + r.br, 0);
const pad = (v, n) => String(v).padStart(n);
console.log(`${"group".padEnd(34)} ${pad("modules", 7)} ${pad("tree-shaken", 11)} ${pad("minified", 9)} ${pad("brotli", 7)} ${pad("share", 7)}`);
for (const r of rows.slice(0, top)) {
  const share = Math.round((r.br / sumBr) * scriptBr);
  console.log(
    `${r.name.padEnd(34)} ${pad(r.modules, 7)} ${pad(r.raw, 11)} ${pad(r.min, 9)} ${pad(r.br, 7)} ${pad(share, 7)}  ${((100 * r.br) / sumBr).toFixed(1).padStart(5)} %`,
  );
}
if (rows.length > top) console.log(`… and ${rows.length - top} smaller groups`);

const byName = new Map(rows.map((r) => [r.name, r]));
const direct = [...new Set([...reachedBy.values()].flatMap((s) => [...s]))].map((name) => {
  const only = [...reachedBy].filter(([g, by]) => g !== name && by.size === 1 && by.has(name)).map(([g]) => g);
  const br = [name, ...only].reduce((sum, g) => sum + (byName.get(g)?.br ?? 0), 0);
  return { name, only, br };
});
direct.sort((a, b) => b.br - a.br);
console.log(`\nimported by the pages, with what only it brings in (Brotli alone, share of the script):`);
for (const d of direct.slice(0, top)) {
  const with_ = d.only.length ? `  (with ${d.only.join(", ")})` : "";
  console.log(`${d.name.padEnd(34)} ${pad(d.br, 7)} ${pad(Math.round((d.br / sumBr) * scriptBr), 7)}${with_}`);
}
console.log(`the built script: ${script.length} bytes, ${scriptBr} Brotli (groups packed alone: ${sumBr})`);
