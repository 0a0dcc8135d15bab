#!/usr/bin/env node
// Sizes of the three embedded page files, raw and Brotli-compressed at quality 11 (as the
// build embeds them), against the goal for all three together.
// Usage: node bench/page-size.mjs [dist dir] [--check]   (default dist dir: ui/dist)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const GOAL_BYTES = 200_000;
const args = process.argv.slice(2);
const check = args.includes("--check");
const dist = path.resolve(args.find((a) => !a.startsWith("--")) ?? path.join(import.meta.dirname, "..", "ui", "dist"));

const assets = fs.readdirSync(path.join(dist, "assets")).map((f) => path.join("assets", f));
const files = ["index.html", ...assets];
const kinds = files.map((f) => path.extname(f)).sort().join(" ");
if (kinds !== ".css .html .js") {
  console.error(`page-size: expected one html, one js and one css, found: ${files.join(", ")}`);
  process.exit(2);
}

let rawTotal = 0;
let brTotal = 0;
for (const file of files) {
  const data = fs.readFileSync(path.join(dist, file));
  const br = zlib.brotliCompressSync(data, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  }).length;
  rawTotal += data.length;
  brTotal += br;
  console.log(`${file.padEnd(32)} raw ${String(data.length).padStart(8)}  brotli ${String(br).padStart(7)}`);
}
const ratio = brTotal / GOAL_BYTES;
console.log(`${"total".padEnd(32)} raw ${String(rawTotal).padStart(8)}  brotli ${String(brTotal).padStart(7)}`);
console.log(`brotli total / goal (${GOAL_BYTES} B) = ${ratio.toFixed(3)}`);
if (check && brTotal > GOAL_BYTES) process.exit(1);
