// Times Node.js's URL on the inputs url_bench parses: one pass over the wpt inputs (bases
// parsed once beforehand) and the typical https address. Run: node node_url_bench.mjs
// [path of urltestdata.json]

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const dataPath =
  process.argv[2] ??
  fileURLToPath(new URL('./wpt/urltestdata.json', import.meta.url));
const inputs = [];
for (const c of JSON.parse(readFileSync(dataPath, 'utf8'))) {
  if (typeof c !== 'object') continue;
  let base;
  if (typeof c.base === 'string') {
    try {
      base = new URL(c.base);
    } catch {
      continue;
    }
  }
  inputs.push({ input: c.input, base });
}

function parseOne(input, base) {
  try {
    return base === undefined ? new URL(input) : new URL(input, base);
  } catch {
    return null;
  }
}

function time(label, rounds, body, perRound = 1) {
  for (let i = 0; i < Math.min(rounds, 1000); i++) body();  // warm-up
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i++) body();
  const ns = Number(process.hrtime.bigint() - start) / rounds;
  const unit = ns >= 10000 ? `${(ns / 1000).toFixed(1)} us` : `${ns.toFixed(0)} ns`;
  console.log(`${label.padEnd(28)} ${unit}${perRound > 1 ? ` (${(ns / perRound).toFixed(0)} ns per input)` : ''}`);
}

let sink = 0;
time(`wpt inputs pass (${inputs.length})`, 2000, () => {
  for (const { input, base } of inputs) sink += parseOne(input, base) === null ? 0 : 1;
}, inputs.length);
const typical = 'https://www.example.com/path/to/page?query=1&b=2#section';
time('typical https', 2000000, () => { sink += parseOne(typical).href.length; });
const base = new URL(typical);
time('relative against base', 2000000, () => { sink += parseOne('../other/page.html?x=y', base).href.length; });
time('international host', 500000, () => { sink += parseOne('https://b\u00fccher.example/').href.length; });
if (sink === 0) console.log('');
