// The comparison of tools/fingerprint: two objects of named hashes, before and now, and the
// lines that say what differs. Reads and writes nothing.

// One line per name whose hash changed, that is only before, or only now; sorted by name.
export function compareHashes(before, now) {
  const lines = [];
  for (const name of [...new Set([...Object.keys(before), ...Object.keys(now)])].sort()) {
    if (!(name in now)) lines.push(`gone:    ${name}`);
    else if (!(name in before)) lines.push(`new:     ${name}`);
    else if (before[name] !== now[name]) lines.push(`changed: ${name}`);
  }
  return lines;
}
