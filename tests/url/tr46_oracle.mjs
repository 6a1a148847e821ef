// Reads domains, one a line, from the file named by the last argument and writes, for each,
// one line: the domain's ASCII form by the npm package tr46 (the folder named by the first
// argument) with the options URL host parsing uses, or an empty line where it refuses it (or
// gives an empty domain, which URL hosts refuse).
//
//   node tr46_oracle.mjs <tr46 package folder> <domains.txt>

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
const lines = readFileSync(inputs, 'utf8').split('\n');
lines.pop();  // after the last newline
const out = lines.map((domain) => tr46.toASCII(domain, options) ?? '');
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
