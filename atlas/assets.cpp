// The style sheet and the script that every page of the atlas shares.
#include "atlas/atlas_internal.h"

#include "atlas/html.h"
#include "atlas/site.h"

namespace {

// Every colour is a custom property of :root, and the dark query sets the same nine names again,
// so the rules that read them need no second version; a colour added to the first list alone would
// keep its light value in the dark. The class names are shared with the code that writes the
// pages: atlas.cpp gives names, callers, pages, address, muted and unknown, while the script in
// FIND sets folded and muted on the index. The ids under pre are addresses, and the script's
// toLine looks them up, so the scroll margin applies to its jumps too.
const char STYLE[] = R"css(/* The atlas's one style sheet, light or dark as the system is. */
:root {
  color-scheme: light dark;
  --bg: #ffffff; --fg: #1d1d1f; --muted: #6b6b70; --link: #0b57d0; --rule: #d8d8dc;
  --mark: #fff1a8; --label: #7a3e00; --unknown: #f3f3f5; --comment: #2e7d32;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #15171a; --fg: #e3e3e6; --muted: #9a9aa2; --link: #8ab4f8; --rule: #33363b;
    --mark: #4d4300; --label: #f0b36b; --unknown: #1f2226; --comment: #81c784;
  }
}
* { box-sizing: border-box; }
body { background: var(--bg); color: var(--fg); margin: 1em 2em;
       font-family: system-ui, -apple-system, "Segoe UI", sans-serif; line-height: 1.4;
       overflow-wrap: anywhere; }
a { color: var(--link); text-decoration: none; }
a:hover { text-decoration: underline; }
pre, code, table.names, table.callers td + td, .address { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
/* A listing keeps its columns: it scrolls sideways inside its own box. */
pre { line-height: 1.3; overflow-x: auto; max-width: 100%; overflow-wrap: normal; }
/* An anchor opens with the lines above its address (its comments and
   labels, which the element holds) and a little more in view. */
pre span[id] { scroll-margin-top: 4em; }
pre span[id]:target { background: var(--mark); }
.label, .label a { color: var(--label); }
/* A routine's calls, listed under its label line when it is opened. */
details.callers { display: inline; }
details.callers summary { display: inline; cursor: pointer; color: var(--comment); }
.comment { color: var(--comment); }
.unknown { background: var(--unknown); color: var(--muted); }
header.bar { display: flex; flex-wrap: wrap; align-items: center; gap: .5em 1.5em;
             border-bottom: 1px solid var(--rule); padding-bottom: .5em; margin-bottom: .8em; }
header.bar nav a { margin-right: 1em; }
form.find { flex: 1 1 14em; max-width: 28em; margin: 0; }
form.find input { font: inherit; padding: .3em .5em; width: 100%; }
nav { color: var(--muted); }
nav.pages { margin: .6em 0; }
nav.pages a { margin-right: 1em; }
h1 { font-size: 1.4em; margin: .3em 0; }
h2 { font-size: 1.1em; margin: 1.2em 0 .3em; border-bottom: 1px solid var(--rule); }
.muted { color: var(--muted); }
table { border-collapse: collapse; max-width: 100%; }
td, th { padding: .1em .8em .1em 0; text-align: left; vertical-align: top; }
table.names td:first-child { color: var(--muted); }
/* The whole index steps out of view while the find box narrows it: skipped
   as hidden content, it keeps its layout for when it comes back, which
   removing or hiding its thousands of rows would not. */
.folded { content-visibility: hidden; contain-intrinsic-size: 0 0; }
img.graphic { image-rendering: pixelated; background: #fff; border: 1px solid var(--rule);
              max-width: 100%; height: auto; }
/* The gallery wraps its pictures to the width of the window. */
.gallery { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
.gallery figure { margin: 0; max-width: 100%; }
.gallery figcaption { font-size: .9em; }
@media (max-width: 600px) { body { margin: .5em; } }
)css";

// The find box of every page and the index's list; it reads the names that
// names.js gives.
const char FIND[] = R"js(// The find box of every page, and the index's list that narrows as one
// types. The names come from names.js, written with the atlas.
(function () {
  'use strict';
  var root = document.body.getAttribute('data-root') || '';
  var data = window.ATLAS || { names: [], nibbles: 0, page: 4096, words: {} };
  // A text of the page's language, its {words} replaced by the values.
  function say(key, values) {
    return (data.words[key] || '').replace(/\{(\w+)\}/g, function (all, word) { return values[word]; });
  }
  var names = data.names;  // [name, mark, address (-1: none)], as the index lists them
  var lower = names.map(function (n) { return n[0].toLowerCase(); });

  function hex(a) {
    var t = a.toString(16).toUpperCase();
    while (t.length < 5) t = '0' + t;
    return t;
  }
  function entryPage(a) { return root + 'entry/' + hex(a) + '.html'; }
  function codeLine(a) { return root + 'code/' + hex(a - a % data.page) + '.html#' + hex(a); }

  // An address (hexadecimal digits alone, or after #) or a label of the
  // code (SUB_06076, L_06086): its line in the code pages.
  function placeOf(query) {
    var m = /^#?([0-9A-Fa-f]{1,8})$/.exec(query) || /^(?:SUB|L)_([0-9A-Fa-f]{5,8})$/.exec(query);
    if (!m) return null;
    var a = parseInt(m[1], 16);
    return a < data.nibbles ? a : null;
  }

  // The names that a query finds, each with its rank (-1: not found). A
  // mark (= _ ~) keeps to its table, and the query is also taken as typed,
  // for the names that begin with a mark's character (__proto__); * and ?
  // make it a pattern over the whole name, otherwise it finds the names
  // that hold it; case ignored either way. Rank 0 is the name as typed, 1
  // the name in another case, 2 a name that begins with it, 3 the others
  // and whatever a pattern matches.
  function ranker(query) {
    var ways = [{ mark: '', text: query }];
    if (/^[=_~]/.test(query)) ways.unshift({ mark: query.charAt(0), text: query.slice(1) });
    var ranks = ways.map(function (way) {
      var mark = way.mark, q = way.text.toLowerCase();
      if (/[*?]/.test(q)) {
        var re = new RegExp('^' + q.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$');
        return function (k) { return (!mark || names[k][1] === mark) && re.test(lower[k]) ? 3 : -1; };
      }
      return function (k) {
        if (mark && names[k][1] !== mark) return -1;
        var at = lower[k].indexOf(q);
        if (at !== 0) return at < 0 ? -1 : 3;
        if (lower[k].length !== q.length) return 2;
        return names[k][0] === way.text ? 0 : 1;
      };
    });
    if (ranks.length === 1) return ranks[0];
    return function (k) {
      var a = ranks[0](k), b = ranks[1](k);
      return a < 0 ? b : b < 0 ? a : Math.min(a, b);
    };
  }
  // Best first; within a rank, in the index's order.
  function found(query) {
    var rank = ranker(query), ranked = [[], [], [], []];
    for (var k = 0; k < names.length; k++) {
      var r = rank(k);
      if (r >= 0) ranked[r].push(k);
    }
    return ranked[0].concat(ranked[1], ranked[2], ranked[3]);
  }

  // Where the box leads: a place to its line; a name written as the
  // entries file writes it (mark or not) to its page; a pattern or part of
  // names that finds one name to its page, several to the index's list.
  function destination(query) {
    var place = placeOf(query);
    if (place !== null) return codeLine(place);
    var mark = /^[=_~]/.test(query) ? query.charAt(0) : '', bare = mark ? query.slice(1) : query;
    for (var k = 0; k < names.length; k++)
      if ((names[k][0] === bare && (!mark || names[k][1] === mark) || names[k][0] === query) && names[k][2] >= 0)
        return entryPage(names[k][2]);
    var list = found(query).filter(function (k) { return names[k][2] >= 0; });
    if (list.length === 1) return entryPage(names[list[0]][2]);
    return root + 'index.html#find=' + encodeURIComponent(query);
  }

  var box = document.getElementById('find');
  if (box) {
    box.form.addEventListener('submit', function (event) {
      var query = box.value.trim();
      event.preventDefault();
      if (query) location.href = destination(query);
    });
  }

  // A line asked for by an address that no line starts at: the line that
  // holds it, the last one that starts before it.
  function toLine() {
    var m = /^#([0-9A-F]{5,8})$/.exec(location.hash);
    if (!m || document.getElementById(m[1])) return;
    var want = parseInt(m[1], 16), best = null;
    var lines = document.querySelectorAll('pre span[id]');
    for (var i = 0; i < lines.length; i++) {
      var a = parseInt(lines[i].id, 16);
      if (a <= want) best = lines[i].id; else break;
    }
    if (best) location.replace('#' + best);
  }
  toLine();
  window.addEventListener('hashchange', toLine);

  // The index: its list narrows as one types, to the names the box finds.
  var table = document.getElementById('names'), all = document.getElementById('all');
  var shown = document.getElementById('shown');
  var results = document.getElementById('found');
  if (!table || !all || !box || !results) return;
  // The rows of the list are made once and filled again at each key: only
  // the first LIMIT names found are shown, so that a key costs the same
  // whatever the image.
  var LIMIT = 100, pool = [];
  window.atlasFilterTimes = [];
  function row() {
    var tr = document.createElement('tr');
    for (var i = 0; i < 3; i++) tr.appendChild(document.createElement('td'));
    tr.link = document.createElement('a');
    results.tBodies[0].appendChild(tr);
    return tr;
  }
  function fill(tr, n) {
    var cells = tr.cells;
    cells[0].textContent = n[1];
    if (n[2] >= 0) {
      tr.link.href = entryPage(n[2]);
      tr.link.textContent = n[0];
      if (tr.link.parentNode !== cells[1]) { cells[1].textContent = ''; cells[1].appendChild(tr.link); }
      cells[2].textContent = hex(n[2]);
      cells[2].className = '';
    } else {
      cells[1].textContent = n[0];
      cells[2].textContent = say('none', {});
      cells[2].className = 'muted';
    }
    tr.hidden = false;
  }
  function filter() {
    var start = performance.now(), query = box.value.trim();
    if (!query) {
      all.className = '';
      results.hidden = true;
      shown.textContent = say('all', { n: names.length });
    } else {
      var list = found(query), i;
      for (i = 0; i < list.length && i < LIMIT; i++) fill(pool[i] || (pool[i] = row()), names[list[i]]);
      for (; i < pool.length; i++) pool[i].hidden = true;
      all.className = 'folded';
      results.hidden = false;
      var place = placeOf(query);
      shown.textContent = say(list.length ? 'found' : 'nothing', { found: list.length, n: names.length }) +
        (list.length > LIMIT ? say('first', { limit: LIMIT }) : '') +
        (place !== null ? say('place', { address: hex(place) }) : '') + '.';
    }
    void results.offsetHeight;  // the layout is part of the cost
    window.atlasFilterTimes.push(performance.now() - start);
  }
  // The rows are made while the page is idle, before the first key.
  setTimeout(function () {
    for (var i = pool.length; i < LIMIT; i++) { pool[i] = row(); pool[i].hidden = true; }
    found('e');  // and the search itself is compiled
  }, 0);
  box.addEventListener('input', filter);
  var asked = /^#find=(.*)$/.exec(location.hash);
  // A link cut short or made by hand may hold an escape that decodes to
  // no text: such a query is ignored, and the box works as ever.
  if (asked) try { box.value = decodeURIComponent(asked[1]); } catch (e) { if (!(e instanceof URIError)) throw e; }
  filter();
})();
)js";

}  // namespace

// Returns true only when both texts were written. The script depends on what atlas.cpp writes.
// names_script must give nibbles, page, words and names, each name as [name, mark, address] with a
// negative address for none; a key missing from words shows as an empty text. index_page must give
// the ids names, all, found and shown, and a body in the table found, to which the rows are added.
// A page without the list still gets the find box and the jump to a line, for the script returns
// early only after setting those up.
bool write_assets(Site& site, std::string* failure) {
  // The && stops at the first failure, so the script is not tried once the style sheet has failed,
  // and failure is not passed on to a second call. The script reads window.ATLAS once, as it
  // starts, so names.js must run before it; otherwise it works with an empty list. With pages of
  // 4096 nibbles, the query 0679B leads to code/06000.html#0679B, since 679B less its remainder
  // 79B is 6000. Addresses are tried before names: a name made of hexadecimal digits alone, such
  // as ADD, is read as an address if the image reaches that far, while =ADD is looked up as a
  // name.
  return built_folder_write(site, "style.css", STYLE, failure) && built_folder_write(site, FIND_SCRIPT, FIND, failure);
}
