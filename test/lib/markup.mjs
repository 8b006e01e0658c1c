// The page's texts as its files write them: the string literals of a module, and the page's
// markup, index.html with every screen's own markup (a template tagged `html` in its module)
// set where the router sets it out. Reads files only.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JS, modules } from '../../tools/lib/wings.mjs';
import { ROOT } from './browser.mjs';

// String literals of a script, comments skipped; a template's ${…} becomes a NUL. A template
// tagged `html` is a screen's markup: it goes to `markup` (when given) rather than the literals.
export function literals(src, markup) {
  const out = [];
  for (let i = 0; i < src.length;) {
    const c = src[i];
    if (c === '/' && src[i + 1] === '/') { const e = src.indexOf('\n', i); i = e < 0 ? src.length : e; continue; }
    if (c === '/' && src[i + 1] === '*') { const e = src.indexOf('*/', i + 2); i = e < 0 ? src.length : e + 2; continue; }
    if (c !== '"' && c !== "'" && c !== '`') { i++; continue; }
    let j = i + 1, s = '';
    while (j < src.length && src[j] !== c) {
      if (src[j] === '\\') { s += src.slice(j, j + 2); j += 2; continue; }
      if (c === '`' && src[j] === '$' && src[j + 1] === '{') {
        s += '\u0000';
        j += 2;
        for (let depth = 1; j < src.length && depth; j++) depth += src[j] === '{' ? 1 : src[j] === '}' ? -1 : 0;
        continue;
      }
      s += src[j++];
    }
    if (c === '`' && /\bhtml$/.test(src.slice(Math.max(0, i - 5), i))) { if (markup) markup.push(s); } else out.push(s);
    i = j + 1;
  }
  return out;
}

// index.html (`page`), every screen's markup (`screens`, in module order) and the page as the
// router makes it (`whole`: the screens set out before the notice line).
export function pageMarkup() {
  const page = readFileSync(path.join(ROOT, 'game/index.html'), 'utf8');
  const screens = [];
  for (const m of modules()) literals(readFileSync(path.join(JS, m.name), 'utf8'), screens);
  const at = page.indexOf('<p id="notice"');
  if (at < 0) throw new Error('index.html has no notice line to set the screens before');
  const whole = page.slice(0, at) + screens.map((m) => m.trim().replace(/>/, ' hidden>')).join('\n') + '\n  ' + page.slice(at);
  return { page, screens, whole };
}
