#!/usr/bin/env python3
"""The atlas of the bundled sample, checked from the files alone.

  atlas_links_test.py ZARNIK DUMP2ROM EXAMPLES TESTDATA WORKDIR

Builds the atlas of the sample with zarnik --atlas, then checks that every
link of every page leads to a file of the atlas and, where it names one, to
an element with that id in it; that every name of both entries files is in
the name index and leads to a page that shows it; and, with entries files
whose names hold the characters that HTML gives a meaning to, that each
name shows as written and that no page gains or loses an element for it.
Also checks that a folder that is not an atlas is refused and left as it
was, that an atlas is replaced whole, and that a build interrupted by a
signal leaves no folder behind, nor one killed outright after the next build.
With the user's notes: their names in the index and names.js with entry
pages, a routine under the user's name as F calls it, their comments on
their lines, and the copy that goes with the atlas.
"""

import fcntl
import html.parser
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse
import zlib

ZARNIK, DUMP2ROM, EXAMPLES, TESTDATA, WORK = sys.argv[1:6]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


class Page(html.parser.HTMLParser):
    """The links, ids and elements of one page, with the text of each link
    and heading, and the tags left open."""

    VOID = {"meta", "link", "br", "img", "input", "hr"}

    def __init__(self, path):
        super().__init__(convert_charrefs=True)
        self.links, self.ids, self.tags, self.open = [], set(), [], []
        self.anchor_texts, self.headings, self.cells = [], [], []
        self._texts = []  # [tag, href, text] of the open a, h1 and td
        with open(path, encoding="utf-8") as f:  # strict: bytes must be UTF-8
            self.feed(f.read())
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        for key in ("href", "src"):
            if key in attrs:
                self.links.append(attrs[key])
        if tag in ("a", "h1", "td"):
            self._texts.append([tag, attrs.get("href"), ""])
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            raise ValueError("</%s> closes <%s>" % (tag, self.open[-1] if self.open else "nothing"))
        self.open.pop()
        if self._texts and self._texts[-1][0] == tag:
            _, href, text = self._texts.pop()
            {"a": lambda: self.anchor_texts.append((href, text)),
             "td": lambda: self.cells.append(text),
             "h1": lambda: self.headings.append(text)}[tag]()

    def handle_data(self, data):
        for open_text in self._texts:
            open_text[2] += data


def build(folder, entries=None):
    """The sample's image and entries (or the given ones) in a fresh folder,
    and the atlas written from there into folder/atlas."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in ("ENTR48.ADD", "UENTR48.ADD"):
        shutil.copy(os.path.join(entries or EXAMPLES, name), folder)
    subprocess.run([DUMP2ROM, os.path.join(EXAMPLES, "sample.dump"), os.path.join(folder, "ROM48.BIN")],
                   check=True)
    return run_atlas(folder, "atlas")


def run_atlas(folder, target, language="fr"):
    return subprocess.run([ZARNIK, "--lang", language, "--atlas", target], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True)


def entry_names(folder):
    """(mark, name) of every entry line of both entries files."""
    names = []
    for mark, file in (("=", "ENTR48.ADD"), ("_", "UENTR48.ADD")):
        with open(os.path.join(folder, file), "rb") as f:
            for line in f.read().split(b"\n"):
                if line.startswith(b"=") and len(line.split()[0]) > 1:
                    names.append((mark, line.split()[0][1:].decode("utf-8")))
    return names


def check_atlas(root):
    pages = {}
    for folder, _, files in os.walk(root):
        for file in files:
            if os.path.getsize(os.path.join(folder, file)) > 1000000:
                fail("%s is over 1 MB" % os.path.join(folder, file))
            if file.endswith(".html"):
                path = os.path.join(folder, file)
                try:
                    pages[os.path.relpath(path, root)] = Page(path)
                except (ValueError, UnicodeDecodeError) as e:
                    fail("%s does not parse: %s" % (path, e))
    for name, page in pages.items():
        if page.open:
            fail("%s leaves open %s" % (name, page.open))
    checked = 0
    for name, page in pages.items():
        for link in page.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or url.netloc:
                fail("%s links out of the atlas: %s" % (name, link))
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(name), urllib.parse.unquote(url.path))) \
                if url.path else name
            if target.startswith(".."):
                fail("%s links above the atlas: %s" % (name, link))
            elif not os.path.isfile(os.path.join(root, target)):
                fail("%s links to a missing file: %s" % (name, link))
            elif url.fragment and url.fragment not in pages[target].ids:
                fail("%s links to a missing anchor: %s" % (name, link))
            checked += 1
    return pages, checked


# ---- The sample ------------------------------------------------------------

sample = os.path.join(WORK, "sample")
result = build(sample)
root = os.path.join(sample, "atlas")
pages, checked = check_atlas(root)
# One closing line on standard error: where to open it, how many files, how
# large; nothing on standard output.
files = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
size = sum(os.path.getsize(f) for f in files)
closing = "Atlas : atlas/index.html (%d fichiers, %d,%d Mo)\n" % (len(files), (size + 50000) // 1000000,
                                                                 (size + 50000) // 100000 % 10)
if result.returncode != 0 or result.stderr.decode() != closing or result.stdout:
    fail("atlas of the sample: status %d, %r, %r, not %r" % (result.returncode, result.stdout, result.stderr,
                                                              closing))
for required in ("index.html", "graphics.html", "code.html", "code/00000.html"):
    if required not in pages:
        fail("no " + required)
print("%d pages, %d links resolved" % (len(pages), checked))

index = pages.get("index.html")
if index:
    # The image and the two tables, by their file names, with their counts.
    names = entry_names(sample)
    for file, mark in (("ENTR48.ADD", "="), ("UENTR48.ADD", "_")):
        row = index.cells.index(file) if file in index.cells else -1
        count = sum(1 for m, _ in names if m == mark)
        if row < 0 or index.cells[row + 2] != str(count):
            fail("index gives %s as %s, not with %d entries" % (file, index.cells[row:row + 3], count))
    if index.headings[0] != "Atlas de ROM48.BIN":
        fail("index heading %r" % index.headings[0])
    listed = {(text, href) for href, text in index.anchor_texts}
    for mark, name in entry_names(sample):
        hrefs = [href for text, href in listed if text == name and href.startswith("entry/")]
        if not hrefs:
            fail("index lacks %s%s" % (mark, name))
        elif not any(mark + name in pages[h].headings[0].split("\n") or
                     (mark + name) in pages[h].headings[0] for h in hrefs):
            fail("%s does not show %s%s" % (hrefs, mark, name))

# The address of each line is its anchor; a name's page links to the line
# that holds its address.
savptr = pages.get("entry/00100.html")
if not savptr or not any(l.startswith("../code/00000.html#") for l in savptr.links):
    fail("SAVPTR's page has no link into the code pages")

# Its callers, one a row: what F says calls it, at that address, in the
# routine that F finds there.
def flow(folder, address):
    return subprocess.run([ZARNIK, "--lang", "fr", "-e", "F " + address], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True).stdout


said = flow(sample, "100").split("Appelée par : ")[1].split("Appelle")[0]
expected = []
for at, kind in re.findall(r"^  ([0-9A-F]{5})  (\S+)", said, re.M):
    start = re.search(r"^Routine \S+ : ([0-9A-F]{5})-", flow(sample, at), re.M).group(1)
    expected.append((kind, at, start))
with open(os.path.join(root, "entry/00100.html"), encoding="utf-8") as f:
    callers = re.search(r'<table class="callers">.*?<tbody>\n(.*?)</tbody>', f.read(), re.S)
rows = re.findall(r'<tr><td>([^<]*)</td><td><a href="[^"]*#([0-9A-F]{5})">\2</a></td>'
                  r'<td><a href="[^"]*(?:#|entry/)([0-9A-F]{5})(?:\.html)?">[^<]*</a></td></tr>\n',
                  callers.group(1) if callers else "")
if len(expected) < 2 or rows != expected or len(callers.group(1).split("\n")) != len(rows) + 1:
    fail("SAVPTR's callers %r, not one row each of %r" % (callers and callers.group(1), expected))

# Every graphic of the gallery is drawn at a whole number of screen pixels a pixel, the
# same across and down, large enough to be read: its longer side at least
# 96 pixels, unless the factor is already 8; never under 3 times.
def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


shown = 0
for page in ("graphics.html",):
    with open(os.path.join(root, page), encoding="utf-8") as f:
        for src, width, height in re.findall(r'<img class="graphic" src="([^"]+)" width="(\d+)" height="(\d+)"',
                                             f.read()):
            w, h = png_size(os.path.normpath(os.path.join(root, os.path.dirname(page), src)))
            scale = int(width) // w
            shown += 1
            if (int(width), int(height)) != (scale * w, scale * h) or scale < 3 or \
                    (max(int(width), int(height)) < 96 and scale != 8):
                fail("%s shows %s, %dx%d, at %sx%s" % (page, src, w, h, width, height))
if shown != 2:  # the sample's two: 8 by 3 and a whole screen
    fail("%d graphics in the gallery" % shown)

# Code that the flow analysis reached is listed as its routine: SAVPTR's
# instructions from 00100 to the end of its routine, under what the analysis
# knows of it. (Code it did not reach runs up to the next named address, 400
# lines at most: below, with TARGET.)
def code_lines(page, folder=None):
    with open(os.path.join(folder or root, page), encoding="utf-8") as f:
        listing = f.read().split("<h2>Code</h2>\n<pre>")[1].split("</pre>")[0]
    return [int(a, 16) for a in re.findall(r'class="line" href="[^"]*">([0-9A-F]{5,})</a>', listing)]

savptr_lines = code_lines("entry/00100.html")
with open(os.path.join(root, "entry/00100.html"), encoding="utf-8") as f:
    savptr_page = f.read()
if not savptr_lines or savptr_lines[0] != 0x100 or savptr_lines != sorted(savptr_lines) or \
        savptr_lines[-1] >= 0x140 or "<h2>Routine</h2>" not in savptr_page or \
        "jusqu'à la fin de la routine" not in html.unescape(savptr_page):
    fail("SAVPTR's code: %s" % [hex(a) for a in savptr_lines])

# ---- One language on a page -------------------------------------------------

# The page's own texts, outside the listings and displays (whose words are
# the same in both languages) and the names.
def page_words(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lang = re.search(r'<html lang="(\w+)">', text)
    text = re.sub(r"<pre[^>]*>.*?</pre>|<script.*?</script>|<title>.*?</title>|<h1>.*?</h1>|<td>.*?</td>|"
                  r"<a [^>]*>[^<]*</a>", " ", text, flags=re.S)
    return (lang.group(1) if lang else None), html.unescape(re.sub(r"<[^>]*>", " ", text))


# Words that only one of the two languages has.
ONLY = {"fr": re.compile(r"[éèàç]|\b(de|des|les|dans|sur|une?|aucune?|elle|jusqu)\b"),
        "en": re.compile(r"\b(the|of|in|to|and|with|from|none|it|its)\b")}
english = os.path.join(WORK, "english")
shutil.rmtree(english, ignore_errors=True)
shutil.copytree(sample, english, ignore=shutil.ignore_patterns("atlas"))
result = run_atlas(english, "atlas", "en")
if result.returncode != 0 or not result.stderr.startswith(b"Atlas: atlas/index.html ("):
    fail("atlas in English: status %d, %r" % (result.returncode, result.stderr))
for language, folder in (("fr", root), ("en", os.path.join(english, "atlas"))):
    other = "en" if language == "fr" else "fr"
    for page in ("index.html", "code.html", "graphics.html", "code/00000.html", "entry/00100.html",
                 "entry/00E00.html", "entry/02933.html"):
        lang, words = page_words(os.path.join(folder, page))
        stray = ONLY[other].findall(words)
        if lang != language or stray:
            fail("%s in %s: lang %s, words of the other language %s" % (page, language, lang, stray))
    with open(os.path.join(folder, "names.js"), encoding="utf-8") as f:
        said = json.loads(f.read().split("=", 1)[1].rstrip().rstrip(";"))["words"]
    if ONLY[other].search(" ".join(said.values())) or not ONLY[language].search(" ".join(said.values())):
        fail("the find box's words in %s: %s" % (language, said))

# ---- The user's notes -------------------------------------------------------

# A name of the user's on SAVPTR, a routine's start; a comment on GETPTR's
# code line, one on the primitive DUP, and a name with a comment at 01800, in
# nibbles that the flow analysis did not reach, where no line began before:
# the name's label and the comment begin a line of their own.
NOTES = ("00100\tMySave\n00140\t\tsaves <D0> & more\n00E00\t\tthe primitive DUP\n"
         "01800\tgreeting\tthe string that the program shows\n")
noted = os.path.join(WORK, "noted")
shutil.rmtree(noted, ignore_errors=True)
shutil.copytree(sample, noted, ignore=shutil.ignore_patterns("atlas"))
with open(os.path.join(noted, "ROM48.BIN.notes"), "w") as f:
    f.write(NOTES)
result = run_atlas(noted, "atlas")
noted_root = os.path.join(noted, "atlas")
noted_pages, _ = check_atlas(noted_root)


def element(page, address):
    """The HTML of the element of the line at address in a page."""
    with open(os.path.join(noted_root, page), encoding="utf-8") as f:
        text = f.read()
    at = text.find('<span id="%s">' % address)
    return text[at:text.find("</span>\n<span id=", at) + 7] if at >= 0 else ""


if result.returncode != 0 or not noted_pages:
    fail("atlas with notes: status %d, %r" % (result.returncode, result.stderr))
else:
    index = noted_pages["index.html"]
    if ("entry/01800.html", "greeting") not in index.anchor_texts or "~" not in index.cells:
        fail("the index does not list ~greeting")
    if "~greeting" not in noted_pages["entry/01800.html"].headings[0]:
        fail("01800's page is headed %r" % noted_pages["entry/01800.html"].headings)
    with open(os.path.join(noted_root, "names.js"), encoding="utf-8") as f:
        names = json.loads(f.read().split("=", 1)[1].rstrip().rstrip(";"))["names"]
    if ["greeting", "~", 0x1800] not in names:
        fail("names.js lacks ~greeting")
    # Each comment on its line, inside its anchor and above its labels.
    def comment(text):
        return '<span class="comment">; %s</span>\n' % text
    for page, address, said, label, shown in (
            ("code/01000.html", "01800", comment("the string that the program shows"), "~greeting:", "01800"),
            ("code/00000.html", "00140", comment("saves &lt;D0&gt; &amp; more"), "=GETPTR:", "D0=(5)"),
            ("code/00000.html", "00E00", comment("the primitive DUP"), "=DUP:", "Primitive")):
        line = element(page, address)
        if not line.startswith('<span id="%s">%s<span class="label">' % (address, said)) or label not in line or \
                shown not in line:
            fail("the line %s of %s: %r" % (address, page, line))
    # On the entry pages, above the object's line (a primitive's too).
    for page, said, shown in (("entry/01800.html", comment("the string that the program shows"), "$ "),
                              ("entry/00E00.html", comment("the primitive DUP"), "Primitive")):
        with open(os.path.join(noted_root, page), encoding="utf-8") as f:
            display = f.read().split("<h2>Objet</h2>\n")[1].split("</pre>")[0]
        if not display.startswith("<pre>" + said) or shown not in display:
            fail("%s shows %r" % (page, display))
    # A routine goes by the user's name, as F calls it: in its own page's
    # account of it and where another routine calls it (the primitive DUP's
    # code), linked to its page.
    told = subprocess.run([ZARNIK, "--lang", "fr", "-e", "F 100"], cwd=noted, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True).stdout
    f_name = re.match(r"Routine (\S+) :", told)
    savptr_link = '<a href="../entry/00100.html">~MySave</a>'
    if not f_name or f_name.group(1) != "~MySave":
        fail("F 100 with the notes: %r" % told[:80])
    for page, where in (("entry/00100.html", "<h2>Routine</h2>\n<p>" + savptr_link + " en 00100 "),
                        ("entry/00E00.html", "Adresses qu'elle appelle (2) : " + savptr_link + ", ")):
        with open(os.path.join(noted_root, page), encoding="utf-8") as f:
            if where not in f.read():
                fail("%s does not call SAVPTR by the user's name: %r missing" % (page, where))
    # The notes it was made with go with the atlas, and read as notes: an
    # atlas made from the copy alone shows the same names.
    with open(os.path.join(noted_root, "zarnik-notes.txt"), encoding="utf-8") as f:
        copy = f.read()
    if not copy.endswith(NOTES) or not copy.startswith("# zarnik notes: image "):
        fail("the copy of the notes: %r" % copy)
    with open(os.path.join(noted_root, "index.html"), encoding="utf-8") as f:
        said = re.search(r'<p id="notes">.*?CRC-32 ([0-9A-F]{8}).*?</p>', f.read())
    if not said or int(said.group(1), 16) != zlib.crc32(copy.encode()) or "ROM48.BIN.notes" not in said.group(0):
        fail("the index says of the notes: %s" % (said.group(0) if said else None))
    shared = os.path.join(WORK, "shared")
    shutil.rmtree(shared, ignore_errors=True)
    shutil.copytree(sample, shared, ignore=shutil.ignore_patterns("atlas"))
    shutil.copy(os.path.join(noted_root, "zarnik-notes.txt"), os.path.join(shared, "received.txt"))
    result = subprocess.run([ZARNIK, "--notes", "received.txt", "--atlas", "atlas"], cwd=shared,
                            stdin=subprocess.DEVNULL, capture_output=True)
    with open(os.path.join(shared, "atlas", "names.js"), encoding="utf-8") as f:
        again = json.loads(f.read().split("=", 1)[1].rstrip().rstrip(";"))["names"]
    if result.returncode != 0 or again != names:
        fail("the atlas of the shared notes: status %d, %r" % (result.returncode, result.stderr))
    # Rebuilt without notes, the atlas holds no copy and says so.
    os.remove(os.path.join(noted, "ROM48.BIN.notes"))
    result = run_atlas(noted, "atlas")
    with open(os.path.join(noted_root, "index.html"), encoding="utf-8") as f:
        index_text = f.read()
    if result.returncode != 0 or os.path.exists(os.path.join(noted_root, "zarnik-notes.txt")) or \
            "Aucune note de l'utilisateur" not in html.unescape(index_text):
        fail("the atlas rebuilt without notes: status %d, %r" % (result.returncode, result.stderr))

# ---- Object listings --------------------------------------------------------

def object_lines(folder, page):
    """The lines of a page's object display, each as its text and the hrefs
    of its links in order."""
    with open(os.path.join(folder, page), encoding="utf-8") as f:
        shown = f.read().split("<h2>Objet</h2>\n")[1].split("<pre>")[1].split("</pre>")[0]
    lines = []
    for line in shown.split("\n")[:-1]:
        lines.append((html.unescape(re.sub(r"<[^>]*>", "", line)), re.findall(r'href="([^"]*)"', line)))
    return lines


# The sample's program at 01000, named here: each line's address leads to its
# line, a pointer to its entry when named (DUP, BINT10) and else to its line
# (the string at 01800), a prolog to its entry (DOCOL, DOREAL, DOLIST, SEMI).
program = os.path.join(WORK, "program")
os.makedirs(program, exist_ok=True)
for name in ("ENTR48.ADD", "UENTR48.ADD"):
    shutil.copy(os.path.join(EXAMPLES, name), program)
with open(os.path.join(program, "ENTR48.ADD"), "a") as f:
    f.write("=PROGRAM EQU #01000\n")
result = build(os.path.join(WORK, "program-atlas"), program)
program_root = os.path.join(WORK, "program-atlas", "atlas")
check_atlas(program_root)
named = {a: "../entry/%s.html" % a for a in ("00E00", "00F00", "02933", "02A74", "02D9D", "0312B", "01000")}
for text, hrefs in object_lines(program_root, "entry/01000.html"):
    address, value = text[:5], text[7:12]
    if not hrefs or not hrefs[0].endswith("#" + address) or "/code/" not in hrefs[0]:
        fail("the line %r does not lead to its own line: %s" % (text, hrefs))
    if value in named and named[value] not in hrefs[1:]:
        fail("the line %r does not lead to %s: %s" % (text, named[value], hrefs))
    if value == "01800" and not any(h.startswith("../code/01000.html#018") for h in hrefs[1:]):
        fail("the pointer to the string at 01800 does not lead to its line: %s" % hrefs)
    if text.endswith("DUP") and hrefs.count(named["00E00"]) != 2:
        fail("DUP's value and name are not both links to its page: %s" % hrefs)

# A primitive: its display's line, then its code from the address its
# first five nibbles give, not decoded from the pointer itself.
dup = object_lines(root, "entry/00E00.html")
if len(dup) != 1 or not dup[0][0].endswith("Primitive") or dup[0][1][1:] != ["../code/00000.html#00E05"]:
    fail("DUP's display: %s" % dup)
dup_code = code_lines("entry/00E00.html")
if not dup_code or dup_code[0] != 0xE05:
    fail("DUP's code starts at %s" % [hex(a) for a in dup_code[:1]])

# ---- References beyond a page ----------------------------------------------

# 1,234 pointers to 00100, named TARGET: its page lists 500 of them and
# links to the pages of the others, 500 each.
many = os.path.join(WORK, "many")
shutil.rmtree(many, ignore_errors=True)
os.makedirs(many)
digits = "0" * 0x200 + "00100" * 1234
digits += "0" * (-len(digits) % 16)
with open(os.path.join(many, "many.dump"), "w") as f:
    for at in range(0, len(digits), 16):
        f.write("%05X %s\n" % (at, digits[at:at + 16]))
with open(os.path.join(many, "ENTR48.ADD"), "w") as f:
    f.write("=TARGET EQU #00100\n")
open(os.path.join(many, "UENTR48.ADD"), "w").close()
subprocess.run([DUMP2ROM, os.path.join(many, "many.dump"), os.path.join(many, "ROM48.BIN")], check=True,
               stdout=subprocess.DEVNULL)
result = run_atlas(many, "atlas")
many_pages, _ = check_atlas(os.path.join(many, "atlas"))
# TARGET lies where the flow analysis reaches nothing: its code is the linear
# listing, drawn as unknown, 400 lines at most.
target_lines = code_lines("entry/00100.html", os.path.join(many, "atlas"))
with open(os.path.join(many, "atlas", "entry/00100.html"), encoding="utf-8") as f:
    unknown_lines = f.read().split("<h2>Code</h2>")[1].split("</pre>")[0].count('<span class="unknown">')
if len(target_lines) != 400 or target_lines[0] != 0x100 or unknown_lines != 400:
    fail("TARGET's code has %d lines from %s, %d unknown" % (len(target_lines), target_lines[:1], unknown_lines))
listed = []
for k in range(1, 5):
    page = "entry/00100.html" if k == 1 else "entry/00100-%d.html" % k
    if page not in many_pages:
        break
    with open(os.path.join(many, "atlas", page), encoding="utf-8") as f:
        text = f.read()
    lines = text.split('<pre id="references">')[1].split("</pre>")[0].split("\n")[:-1]
    listed += [re.sub(r"<[^>]*>", "", l)[:5] for l in lines]
    others = {"entry/00100.html" if j == 1 else "entry/00100-%d.html" % j for j in range(1, 4)} - {page}
    if not all(any(l.endswith(o) for l in many_pages[page].links) for o in others):
        fail("%s does not link to the other pages of references" % page)
if listed != ["%05X" % (0x200 + 5 * k) for k in range(1234)] or "entry/00100-4.html" in many_pages:
    fail("the pages of TARGET's references list %d of 1234, pages %s" %
         (len(listed), sorted(p for p in many_pages if p.startswith("entry/"))))

# ---- Names that HTML gives a meaning to ------------------------------------

marked = os.path.join(WORK, "marked")
result = build(marked, TESTDATA)
if result.returncode != 0:
    fail("atlas with the marked names: status %d, %r" % (result.returncode, result.stderr))
pages, _ = check_atlas(os.path.join(marked, "atlas"))
if pages:
    # Each name is one cell's whole text, as the entries file writes it,
    # and a linked name leads to a page whose heading shows it.
    index = pages["index.html"]
    for mark, name in entry_names(marked):
        if name not in index.cells:
            fail("index does not show %r as written" % name)
    for href, text in index.anchor_texts:
        if href.startswith("entry/") and text not in pages[href].headings[0]:
            fail("%s does not show %r" % (href, text))
    # names.js holds each name as the entries file writes it, with its mark
    # and address, as the find box reads them.
    with open(os.path.join(marked, "atlas", "names.js"), encoding="utf-8") as f:
        data = json.loads(f.read().split("=", 1)[1].rstrip().rstrip(";"))
    written = sorted((mark, name) for name, mark, _ in data["names"])
    if written != sorted(entry_names(marked)):
        fail("names.js holds %s" % written)
    # No name adds an element: each page has the atlas's two scripts and no
    # other, and each entry page one heading.
    for name, page in pages.items():
        scripts = sorted(os.path.basename(l) for l in page.links if l.endswith(".js"))
        if page.tags.count("script") != 2 or scripts != ["find.js", "names.js"]:
            fail("%s has the scripts %s" % (name, scripts))
        if name.startswith("entry/") and page.tags.count("h1") != 1:
            fail("%s has %d headings" % (name, page.tags.count("h1")))
        if "b" in page.tags:
            fail("%s gained a <b>" % name)

# ---- The folder ------------------------------------------------------------

# An atlas is replaced whole: nothing of the previous one stays.
stale = os.path.join(root, "entry", "FFFFF.html")
open(stale, "w").close()
result = run_atlas(sample, "atlas")
if result.returncode != 0 or os.path.exists(stale):
    fail("rewriting the atlas: status %d, stale page %s" % (result.returncode, os.path.exists(stale)))
if [n for n in os.listdir(sample) if n.startswith(".atlas")]:
    fail("a build folder stayed beside the atlas: %s" % os.listdir(sample))

# A folder that holds anything else is refused and left as it was.
mine = os.path.join(sample, "mine")
os.makedirs(mine)
with open(os.path.join(mine, "notes.txt"), "w") as f:
    f.write("my notes\n")
result = run_atlas(sample, "mine")
if result.returncode != 1 or b"mine" not in result.stderr or result.stdout:
    fail("a folder of one's own: status %d, %r, %r" % (result.returncode, result.stdout, result.stderr))
if os.listdir(mine) != ["notes.txt"]:
    fail("the refused folder changed: %s" % os.listdir(mine))

# Usage errors: no folder after --atlas, or scripts beside it.
for args in (["--atlas"], ["--atlas", "other", "-e", "D 0"]):
    result = subprocess.run([ZARNIK] + args, cwd=sample, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 2 or result.stdout or b"--atlas" not in result.stderr:
        fail("%s: status %d, %r, %r" % (args, result.returncode, result.stdout, result.stderr))
if os.path.exists(os.path.join(sample, "other")):
    fail("a refused command line wrote an atlas")

# ---- Interrupted builds ----------------------------------------------------

def large_image(folder):
    """An image of 2^20 nibbles of random digits with 3,000 names: its atlas
    takes long enough to be caught while it is built."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rng = random.Random(48)
    with open(os.path.join(folder, "big.dump"), "w") as f:
        for at in range(0, 1 << 20, 16):
            f.write("%05X %s\n" % (at, "".join(rng.choice("0123456789ABCDEF") for _ in range(16))))
    with open(os.path.join(folder, "ENTR48.ADD"), "w") as f:
        for k in range(3000):
            f.write("=NAME%d EQU #%05X\n" % (k, rng.randrange(1 << 20)))
    open(os.path.join(folder, "UENTR48.ADD"), "w").close()
    subprocess.run([DUMP2ROM, os.path.join(folder, "big.dump"), os.path.join(folder, "ROM48.BIN")], check=True,
                   stdout=subprocess.DEVNULL)


def beside(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".atlas"))


def caught_building(folder, sig):
    """Starts a build and sends it sig once its folder exists; the build's
    status, or None when it ended before the signal could catch it."""
    build = subprocess.Popen([ZARNIK, "--atlas", "atlas"], cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    def started():  # its folder made, and the lock that marks it a build's
        return any(os.path.exists(os.path.join(folder, n, "zarnik-atlas-building.lock"))
                   for n in beside(folder) if ".new-" in n)
    while not started() and build.poll() is None and time.monotonic() < deadline:
        time.sleep(0.0005)
    if build.poll() is not None:
        return None
    build.send_signal(sig)
    return build.wait()


big = os.path.join(WORK, "big")
large_image(big)
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
    status = None
    for attempt in range(5):  # a build that ends before the signal proves nothing
        status = caught_building(big, sig)
        if status is not None:
            break
        shutil.rmtree(os.path.join(big, "atlas"), ignore_errors=True)
    if status != -sig:
        fail("a build sent %s ended with %s" % (sig.name, status))
    left = beside(big)
    if sig != signal.SIGKILL and left:
        fail("a build ended by %s left %s" % (sig.name, left))
    if sig == signal.SIGKILL and not left:
        fail("a killed build left no folder to clean up")
    if os.path.exists(os.path.join(big, "atlas")):
        fail("an interrupted build made the atlas")

# Beside the killed build's folder: one of a build still running (its lock
# held, here by the test), one that holds a file but no lock, and one whose
# name only looks like a build's. The next build removes the killed build's.
# A folder left empty by a build killed before it made its lock is removed
# once it is old enough that no build can still be about to make it.
running, unlocked, other, empty = ".atlas.new-00aa00", ".atlas.new-00bb00", ".atlas.new-00cc0x", ".atlas.new-00dd00"
for name in (running, unlocked, other, empty):
    os.makedirs(os.path.join(big, name))
open(os.path.join(big, unlocked, "index.html"), "w").close()
os.utime(os.path.join(big, empty), (time.time() - 60, time.time() - 60))
lock = open(os.path.join(big, running, "zarnik-atlas-building.lock"), "w")
fcntl.flock(lock, fcntl.LOCK_EX)
killed = [n for n in beside(big) if n not in (running, unlocked, other, empty)]
result = run_atlas(big, "atlas")
if result.returncode != 0 or beside(big) != sorted([running, unlocked, other]):
    fail("the build after a killed one: status %d, beside it %s (the killed one was %s)" %
         (result.returncode, beside(big), killed))
lock.close()

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("atlas checked")
