// Reads JSON lines {"input": text, "base": text or null} from the file named by the first
// argument and writes, for each, one JSON line: {"href": text} as Node.js's WHATWG URL parses
// it, or {"failure": true}.

import { readFileSync } from 'node:fs';

const out = [];
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line === '') continue;
  const { input, base } = JSON.parse(line);
  let result;
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    result = { href: url.href };
  } catch {
    result = { failure: true };
  }
  out.push(JSON.stringify(result));
}
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
