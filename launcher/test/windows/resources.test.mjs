// Solvane.exe read back from the built file: the GUI subsystem, the icon group,
// the version block and the manifest. SOLVANE_EXE names the exe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// The one version: the launcher's CMake project.
const [, MAJOR, MINOR] = readFileSync(path.join(ROOT, 'launcher/CMakeLists.txt'), 'utf8').match(/^project\(solvane_launcher VERSION (\d+)\.(\d+) /m).map(Number);
const exe = process.env.SOLVANE_EXE || path.join(ROOT, 'build/windows/Solvane.exe');
const resource = (type, name) =>
  execFileSync('wrestool', ['-x', '--raw', `--type=${type}`, `--name=${name}`, exe], { maxBuffer: 1 << 24 });

test('the exe is built for the GUI subsystem, so no console opens', () => {
  const header = execFileSync('x86_64-w64-mingw32-objdump', ['-p', exe], { encoding: 'utf8', maxBuffer: 1 << 24 });
  assert.match(header, /^Subsystem\s+00000002\s+\(Windows GUI\)$/m);
});

test('one icon group holds seven 32-bit images, the 256 one byte for byte the carried icon', () => {
  const listing = execFileSync('wrestool', ['-l', '--type=14', exe], { encoding: 'utf8' });
  assert.equal(listing.trim().split('\n').length, 1, listing);
  const g = resource(14, 1);
  assert.equal(g.readUInt16LE(2), 1, 'an icon, not a cursor');
  const count = g.readUInt16LE(4);
  const entries = Array.from({ length: count }, (_, i) => {
    const o = 6 + i * 14;
    return { size: g[o] || 256, bits: g.readUInt16LE(o + 6), bytes: g.readUInt32LE(o + 8), id: g.readUInt16LE(o + 12) };
  });
  assert.deepEqual(entries.map((e) => e.size), [16, 24, 32, 48, 64, 128, 256]);
  for (const e of entries) {
    const image = resource(3, e.id);
    assert.equal(image.length, e.bytes);
    assert.equal(image.subarray(1, 4).toString('latin1'), 'PNG', `the ${e.size} image is a PNG`);
    assert.equal(image.readUInt32BE(16), e.size);
    assert.equal(e.bits, 32);
    assert.equal(image[24] * 4, 32, `the ${e.size} image has 8-bit RGBA pixels`);
    assert.equal(image[25], 6);
  }
  const big = entries.find((e) => e.size === 256);
  assert.ok(resource(3, big.id).equals(readFileSync(path.join(ROOT, 'game/icon.png'))));
});

// VS_VERSIONINFO: nested blocks of (length, value length, type, key, value, children).
function block(buf, at) {
  const length = buf.readUInt16LE(at), valueLength = buf.readUInt16LE(at + 2), type = buf.readUInt16LE(at + 4);
  let o = at + 6, key = '';
  for (let c; (c = buf.readUInt16LE(o)); o += 2) key += String.fromCharCode(c);
  o = (o + 2 + 3) & ~3;
  const valueBytes = type === 1 ? valueLength * 2 : valueLength;
  const value = buf.subarray(o, o + valueBytes);
  const children = [];
  for (let c = (o + valueBytes + 3) & ~3; c < at + length; c = (c + buf.readUInt16LE(c) + 3) & ~3) children.push(block(buf, c));
  return { key, type, value, children };
}

test('the version block names Solvane and the project\'s version, as text and as the fixed major.minor.0.0, in US English and Unicode', () => {
  const root = block(resource(16, 1), 0);
  assert.equal(root.key, 'VS_VERSION_INFO');
  const f = root.value;
  assert.equal(f.readUInt32LE(0), 0xfeef04bd);
  assert.deepEqual([f.readUInt32LE(8), f.readUInt32LE(12), f.readUInt32LE(16), f.readUInt32LE(20)],
    [MAJOR * 0x10000 + MINOR, 0, MAJOR * 0x10000 + MINOR, 0], 'file and product version major.minor.0.0');
  const strings = root.children.find((c) => c.key === 'StringFileInfo').children;
  assert.deepEqual(strings.map((t) => t.key), ['040904b0']);
  const values = Object.fromEntries(strings[0].children.map((s) => [s.key, s.value.toString('utf16le').replace(/\0+$/, '')]));
  assert.deepEqual(values, {
    FileDescription: 'Solvane', FileVersion: `${MAJOR}.${MINOR}`, OriginalFilename: 'Solvane.exe',
    ProductName: 'Solvane', ProductVersion: `${MAJOR}.${MINOR}`,
  });
  const translation = root.children.find((c) => c.key === 'VarFileInfo').children[0];
  assert.equal(translation.key, 'Translation');
  assert.deepEqual([translation.value.readUInt16LE(0), translation.value.readUInt16LE(2)], [0x0409, 1200]);
});

test('the manifest asks for the user\'s own rights, never elevation', () => {
  const listing = execFileSync('wrestool', ['-l', '--type=24', exe], { encoding: 'utf8' });
  assert.equal(listing.trim().split('\n').length, 1, 'one manifest');
  const manifest = resource(24, 1).toString('utf8');
  const levels = [...manifest.matchAll(/<requestedExecutionLevel\b([^>]*)\/>/g)];
  assert.equal(levels.length, 1);
  assert.match(levels[0][1], /\blevel="asInvoker"/);
  assert.match(levels[0][1], /\buiAccess="false"/);
});
