// Reads JSON lines, each a domain, from the file named by the last argument and writes, for
// each, one JSON line: the domain's ASCII form by the npm package tr46 (the folder named by the
// first argument) with the options URL host parsing uses, or null where it refuses it.
//
//   node tr46_oracle.mjs <tr46 package folder> <inputs.jsonl>

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [folder, inputs] = process.argv.slice(2);
const tr46 = createRequire(join(folder, 'package.json'))('./index.js');
const options = {
  checkBidi: true,
  checkJoiners: true,
  checkHyphens: false,
  useSTD3ASCIIRules: false,
  processingOption: 'nontransitional',
  verifyDNSLength: false,
};
const out = [];
for (const line of readFileSync(inputs, 'utf8').split('\n')) {
  if (line !== '') out.push(JSON.stringify(tr46.toASCII(JSON.parse(line), options)));
}
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
