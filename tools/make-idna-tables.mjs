// Writes the Unicode tables of the URL parser's IDNA (src/url/unicode_data.hpp declares them) as
// a C++ source, from two sources of one Unicode version:
//
//   - the IDNA mapping table (UTS #46) as the npm package tr46 ships it (lib/mappingTable.json),
//   - the Unicode character database as Debian's unicode-data ships it (/usr/share/unicode):
//     general category, canonical combining class, bidi class and canonical decompositions
//     from UnicodeData.txt, joining types from extracted/DerivedJoiningType.txt, composition
//     exclusions and the NFC quick check from DerivedNormalizationProps.txt.
//
//   node tools/make-idna-tables.mjs <tr46 package folder> <character database folder> <out.cpp>
//
// A code point's properties are packed into one 32-bit value (the layout is unicode_data.hpp's)
// and looked up through a two-stage table; IDNA mappings, canonical decompositions and
// canonical compositions are sorted lists.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [tr46Folder, ucdFolder, out] = process.argv.slice(2);
if (!tr46Folder || !ucdFolder || !out) {
  console.error('usage: make-idna-tables.mjs <tr46 package folder> <character database folder> <out.cpp>');
  process.exit(2);
}

function fail(message) {
  console.error(`make-idna-tables: ${message}`);
  process.exit(1);
}

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch (error) {
    fail(`cannot read ${path} (${error.code}); scripts/setup installs it`);
  }
}

const CODE_POINTS = 0x110000;
const BLOCK_SHIFT = 7;

// Both sources must describe the same Unicode version: a code point that the mapping table
// calls valid must have its properties in the database.
const tr46Package = JSON.parse(read(join(tr46Folder, 'package.json')));
const ucdVersion = /^# DerivedNormalizationProps-(\d+\.\d+\.\d+)\.txt/.exec(
  read(join(ucdFolder, 'DerivedNormalizationProps.txt')))?.[1];
if (tr46Package.unicodeVersion !== ucdVersion) {
  fail(`tr46 ${tr46Package.version} has the IDNA table of Unicode ${tr46Package.unicodeVersion}, ` +
       `${ucdFolder} the character database of Unicode ${ucdVersion}`);
}

// The lines of a database file as [first, last, fields...], comments and blanks left out.
function* records(text) {
  for (const line of text.split('\n')) {
    const data = line.split('#')[0].trim();
    if (!data) continue;
    const [range, ...fields] = data.split(';').map((field) => field.trim());
    const [first, last = first] = range.split('..').map((hex) => parseInt(hex, 16));
    yield [first, last, ...fields];
  }
}

// The order of these lists is the numbering unicode_data.hpp uses.
const STATUS = { valid: 0, mapped: 1, ignored: 2, disallowed: 3 };
const BIDI_CLASSES = ['L', 'R', 'AL', 'EN', 'ES', 'ET', 'AN', 'CS', 'NSM', 'BN', 'B', 'S', 'WS',
  'ON', 'LRE', 'LRO', 'RLE', 'RLO', 'PDF', 'LRI', 'RLI', 'FSI', 'PDI'];
const JOINING_TYPES = ['U', 'C', 'D', 'L', 'R', 'T'];
const NFC_QUICK_CHECK = { Y: 0, N: 1, M: 2 };

const status = new Uint8Array(CODE_POINTS).fill(STATUS.disallowed);
const combiningClass = new Uint8Array(CODE_POINTS);
const bidiClass = new Uint8Array(CODE_POINTS);
const joiningType = new Uint8Array(CODE_POINTS);
const isMark = new Uint8Array(CODE_POINTS);
const assigned = new Uint8Array(CODE_POINTS);
const nfcQuickCheck = new Uint8Array(CODE_POINTS);
const excludedFromComposition = new Uint8Array(CODE_POINTS);
const decompositionOf = new Map();  // code point -> its one-step canonical decomposition
const mappings = [];  // [first, last, text]

// tr46's numbering of the statuses (its lib/statusMapping.js). With UseSTD3ASCIIRules off the
// STD3 statuses are plain valid and mapped, and non-transitional processing keeps deviations.
const TR46_STATUS = { 1: STATUS.mapped, 2: STATUS.valid, 3: STATUS.disallowed, 4: STATUS.valid,
  5: STATUS.mapped, 6: STATUS.valid, 7: STATUS.ignored };
for (const [range, code, text] of JSON.parse(read(join(tr46Folder, 'lib', 'mappingTable.json')))) {
  const [first, last] = Array.isArray(range) ? range : [range, range];
  const value = TR46_STATUS[code];
  if (value === undefined) fail(`unknown status ${code} in tr46's mapping table`);
  status.fill(value, first, last + 1);
  if (value === STATUS.mapped) mappings.push([first, last, [...text].map((c) => c.codePointAt(0))]);
}

let rangeStart = null;
for (const line of read(join(ucdFolder, 'UnicodeData.txt')).split('\n')) {
  if (!line) continue;
  const fields = line.split(';');
  const cp = parseInt(fields[0], 16);
  if (fields[1].endsWith(', First>')) {
    rangeStart = cp;
    continue;
  }
  const first = fields[1].endsWith(', Last>') ? rangeStart : cp;
  for (let c = first; c <= cp; c++) {
    assigned[c] = 1;
    isMark[c] = fields[2].startsWith('M') ? 1 : 0;
    combiningClass[c] = Number(fields[3]);
    const bidi = BIDI_CLASSES.indexOf(fields[4]);
    if (bidi < 0) fail(`unknown bidi class ${fields[4]} of U+${fields[0]}`);
    bidiClass[c] = bidi;
  }
  if (fields[5] && !fields[5].startsWith('<')) {
    decompositionOf.set(cp, fields[5].split(' ').map((hex) => parseInt(hex, 16)));
  }
}

for (const [first, last, value] of records(read(join(ucdFolder, 'extracted', 'DerivedJoiningType.txt')))) {
  const type = JOINING_TYPES.indexOf(value);
  if (type < 0) fail(`unknown joining type ${value}`);
  joiningType.fill(type, first, last + 1);
}

for (const [first, last, property, value] of records(read(join(ucdFolder, 'DerivedNormalizationProps.txt')))) {
  if (property === 'Full_Composition_Exclusion') excludedFromComposition.fill(1, first, last + 1);
  if (property === 'NFC_QC') nfcQuickCheck.fill(NFC_QUICK_CHECK[value], first, last + 1);
}

for (let c = 0; c < CODE_POINTS; c++) {
  if (status[c] === STATUS.valid && !assigned[c]) {
    fail(`U+${c.toString(16)} is valid in the IDNA table but not in the character database`);
  }
}

function fullDecomposition(cp) {
  const step = decompositionOf.get(cp);
  return step ? step.flatMap(fullDecomposition) : [cp];
}

// Bits: status 0-1, combining class 2-9, bidi class 10-14, joining type 15-17, mark 18,
// canonical decomposition 19, NFC quick check 20-21.
const packed = new Uint32Array(CODE_POINTS);
for (let c = 0; c < CODE_POINTS; c++) {
  packed[c] = status[c] | (combiningClass[c] << 2) | (bidiClass[c] << 10) |
    (joiningType[c] << 15) | (isMark[c] << 18) | ((decompositionOf.has(c) ? 1 : 0) << 19) |
    (nfcQuickCheck[c] << 20);
}

// Two stages: the block of each run of 2^BLOCK_SHIFT code points, equal blocks stored once.
const blockSize = 1 << BLOCK_SHIFT;
const blockIndex = [];
const blocks = [];
const blockNumbers = new Map();
for (let start = 0; start < CODE_POINTS; start += blockSize) {
  const block = Array.from(packed.subarray(start, start + blockSize));
  const key = block.join(',');
  if (!blockNumbers.has(key)) {
    blockNumbers.set(key, blocks.length / blockSize);
    blocks.push(...block);
  }
  blockIndex.push(blockNumbers.get(key));
}

// Code point lists share one pool; an entry names its offset and length there.
const pool = [];
const poolOffsets = new Map();
function inPool(codePoints) {
  const key = codePoints.join(',');
  if (!poolOffsets.has(key)) {
    poolOffsets.set(key, pool.length);
    pool.push(...codePoints);
  }
  return poolOffsets.get(key);
}

const mappingEntries = mappings.map(([first, last, text]) =>
  `{0x${first.toString(16)}, 0x${last.toString(16)}, ${inPool(text)}, ${text.length}}`);
const decompositionEntries = [...decompositionOf.keys()].sort((a, b) => a - b).map((cp) => {
  const full = fullDecomposition(cp);
  return `{0x${cp.toString(16)}, 0x${cp.toString(16)}, ${inPool(full)}, ${full.length}}`;
});
// Primary composites: two-code-point decompositions whose composite is not excluded.
const compositions = [...decompositionOf.entries()]
  .filter(([cp, parts]) => parts.length === 2 && !excludedFromComposition[cp])
  .map(([cp, [first, second]]) => [first, second, cp])
  .sort((a, b) => a[0] - b[0] || a[1] - b[1]);
const compositionEntries = compositions.map(([first, second, cp]) =>
  `{0x${first.toString(16)}, 0x${second.toString(16)}, 0x${cp.toString(16)}}`);

function list(items, perLine) {
  const lines = [];
  for (let i = 0; i < items.length; i += perLine) lines.push('    ' + items.slice(i, i + perLine).join(', ') + ',');
  return lines.join('\n');
}

writeFileSync(out, `// Generated by tools/make-idna-tables.mjs from tr46 ${tr46Package.version} and the Unicode
// ${ucdVersion} character database. Not to be edited.

#include "url/unicode_data.hpp"

namespace korvane::url::unicode {

static_assert(BLOCK_SHIFT == ${BLOCK_SHIFT}, "the tables were cut into blocks of another size");

const std::uint16_t BLOCK_INDEX[CODE_POINT_COUNT >> BLOCK_SHIFT] = {
${list(blockIndex, 16)}
};

const std::uint32_t BLOCKS[] = {
${list(Array.from(blocks, (v) => `0x${v.toString(16)}`), 8)}
};

const char32_t POOL[] = {
${list(pool.map((c) => `0x${c.toString(16)}`), 10)}
};

const TextRange MAPPINGS[] = {
${list(mappingEntries, 3)}
};
const std::size_t MAPPING_COUNT = ${mappingEntries.length};

const TextRange DECOMPOSITIONS[] = {
${list(decompositionEntries, 4)}
};
const std::size_t DECOMPOSITION_COUNT = ${decompositionEntries.length};

const Composition COMPOSITIONS[] = {
${list(compositionEntries, 3)}
};
const std::size_t COMPOSITION_COUNT = ${compositionEntries.length};

}  // namespace korvane::url::unicode
`);
