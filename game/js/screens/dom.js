// The page's small element helpers that several screens share. Owns no element and no state.

// A new element with its text and class, either left out when not given.
export function el(tag, text, cls) {
  var e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (cls) e.className = cls;
  return e;
}

// A screen's markup, written as HTML in its module: the tag marks the text as markup (the
// texts test reads each piece of it as the page's static texts) and hands it back unchanged.
export function html(strings, ...values) {
  return String.raw({ raw: strings }, ...values);
}
