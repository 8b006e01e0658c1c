// Reads the fields a claim is made of out of its JSON text without building the rest: the
// whole text is checked against JSON's grammar byte by byte (what JSON.parse refuses is
// refused here, what it takes is taken), the top object's fields of the names asked for are
// handed to JSON.parse alone, and every other value is only stepped over, so that a text of
// unknown fields costs its bytes and nothing more. Nesting deeper than a limit is refused.
// Works on the bytes of a UTF-8 text; knows no claim and no rules.

export const DEPTH_MAX = 64;

const OPEN_OBJECT = 0x7B, CLOSE_OBJECT = 0x7D, OPEN_LIST = 0x5B, CLOSE_LIST = 0x5D;
const QUOTE = 0x22, BACKSLASH = 0x5C, COMMA = 0x2C, COLON = 0x3A, MINUS = 0x2D;
// A key longer than this (escapes and all) cannot spell a field name, so it is never decoded.
const KEY_MAX = 64;

class Refused extends Error {}

const isDigit = (c) => c >= 0x30 && c <= 0x39;
const isHex = (c) => isDigit(c) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);
// The escapes after a backslash: " \ / b f n r t (u is read apart).
const ESCAPES = new Set([0x22, 0x5C, 0x2F, 0x62, 0x66, 0x6E, 0x72, 0x74]);
const WORDS = [[0x74, 'true'], [0x66, 'false'], [0x6E, 'null']].map(([c, w]) => [c, Buffer.from(w)]);

// { fields: { name: value } } with the top object's last value of each name in `names`
// (a name absent is left out), { top: null } when the text is JSON but not an object, or
// { error } naming why the text is refused: 'not JSON' or 'nested deeper than N'.
export function readFields(bytes, names, depthMax = DEPTH_MAX) {
  const b = bytes, n = b.length, wanted = new Set(names);
  const kinds = new Uint8Array(depthMax + 2);

  const ws = (i) => {
    while (i < n) {
      const c = b[i];
      if (c !== 0x20 && c !== 0x0A && c !== 0x0D && c !== 0x09) break;
      i++;
    }
    return i;
  };

  // Any byte from 0x80 up lies inside a string as UTF-8 (or, damaged, as U+FFFD once decoded):
  // either way a character JSON takes unescaped.
  const string = (i) => {
    if (b[i] !== QUOTE) throw new Refused();
    for (i++; i < n;) {
      const c = b[i];
      if (c === QUOTE) return i + 1;
      if (c < 0x20) throw new Refused();
      if (c !== BACKSLASH) { i++; continue; }
      const e = b[i + 1];
      if (ESCAPES.has(e)) i += 2;
      else if (e === 0x75 && isHex(b[i + 2]) && isHex(b[i + 3]) && isHex(b[i + 4]) && isHex(b[i + 5])) i += 6;
      else throw new Refused();
    }
    throw new Refused();
  };

  const digits = (i) => {
    if (!isDigit(b[i])) throw new Refused();
    while (isDigit(b[i])) i++;
    return i;
  };

  const number = (i) => {
    if (b[i] === MINUS) i++;
    if (b[i] === 0x30) i++;
    else i = digits(i);
    if (b[i] === 0x2E) i = digits(i + 1);
    if (b[i] === 0x65 || b[i] === 0x45) {
      i++;
      if (b[i] === 0x2B || b[i] === MINUS) i++;
      i = digits(i);
    }
    return i;
  };

  const word = (i) => {
    for (const [c, w] of WORDS) {
      if (b[i] !== c) continue;
      if (i + w.length > n || b.compare(w, 0, w.length, i, i + w.length) !== 0) throw new Refused();
      return i + w.length;
    }
    throw new Refused();
  };

  // Past `"key" :` from i; the key's text when `keep` and it is short enough to be a name.
  let key = null;
  const member = (i, keep) => {
    const end = string(i);
    key = keep && end - i <= KEY_MAX ? JSON.parse(b.toString('utf8', i, end)) : null;
    i = ws(end);
    if (b[i] !== COLON) throw new Refused();
    return ws(i + 1);
  };

  // Past one value from i, which lies inside `depth` open containers. Steps, never recurses.
  const value = (i, depth) => {
    const base = depth;
    for (;;) {
      const c = b[i];
      let done = true;
      if (c === OPEN_OBJECT || c === OPEN_LIST) {
        if (++depth > depthMax) throw new Refused(`nested deeper than ${depthMax}`);
        kinds[depth] = c;
        i = ws(i + 1);
        if (b[i] === (c === OPEN_OBJECT ? CLOSE_OBJECT : CLOSE_LIST)) {
          i++;
          depth--;
        } else {
          if (c === OPEN_OBJECT) i = member(i, false);
          done = false;
        }
      } else if (c === QUOTE) i = string(i);
      else if (c === MINUS || isDigit(c)) i = number(i);
      else i = word(i);
      // After a value: close what it ends, or go on to the next item.
      while (done) {
        if (depth === base) return i;
        i = ws(i);
        const close = kinds[depth] === OPEN_OBJECT ? CLOSE_OBJECT : CLOSE_LIST;
        if (b[i] === close) { i++; depth--; continue; }
        if (b[i] !== COMMA) throw new Refused();
        i = ws(i + 1);
        if (kinds[depth] === OPEN_OBJECT) i = member(i, false);
        done = false;
      }
    }
  };

  try {
    let i = ws(0);
    const spans = new Map();
    let top = null;
    if (b[i] === OPEN_OBJECT) {
      if (depthMax < 1) throw new Refused(`nested deeper than ${depthMax}`);
      i = ws(i + 1);
      if (b[i] === CLOSE_OBJECT) i++;
      else {
        for (;;) {
          i = member(i, true);
          const name = key, start = i;
          i = value(i, 1);
          if (name !== null && wanted.has(name)) spans.set(name, [start, i]);
          i = ws(i);
          if (b[i] === CLOSE_OBJECT) { i++; break; }
          if (b[i] !== COMMA) throw new Refused();
          i = ws(i + 1);
        }
      }
      top = {};
    } else i = value(i, 0);
    if (ws(i) !== n) throw new Refused();
    if (!top) return { top: null };
    const fields = {};
    // Defined, not assigned, so that a field named __proto__ is a field like any other.
    for (const [name, [start, end]] of spans) {
      Object.defineProperty(fields, name, { value: JSON.parse(b.toString('utf8', start, end)), enumerable: true, writable: true, configurable: true });
    }
    return { fields };
  } catch (e) {
    if (e instanceof Refused) return { error: e.message || 'not JSON' };
    throw e;
  }
}
