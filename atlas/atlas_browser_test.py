#!/usr/bin/env python3
"""The atlas of the sample in a real browser: headless Chromium driven by
Selenium, the pages opened from the disk.

  atlas_browser_test.py ZARNIK DUMP2ROM EXAMPLES WORKDIR [SCREENSHOTS_DIR]
  atlas_browser_test.py --measure ATLAS_DIR [QUERY]

Types into the find box and sees the index's list narrow, and lands where a
pattern (SAV*), an address, a name and a user's name (~greeting, whose
comment shows) lead, with the line's label in view; follows a name of the
sample's program to its page and one of its references to the code pages;
follows a pointer of the program's body to its object's
page; finds the inline picture of a graphic loaded; times the list's filter
for each keystroke; and takes the README's screenshots at desktop width and
at 400 px, checking that no page is wider than the window. The sample's
screen graphic and its program get names of their own here (the sample
names neither), so that they have entry pages.

With --measure it only times the filter of an atlas already built (of a
real ROM, say) for each keystroke of QUERY, and prints the times.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# A name that holds another (SAVPTR) and sorts before it, and one that
# begins with a mark's character.
EXTRA_NAMES = "=SCREEN EQU #02000\n=PROGRAM EQU #01000\n=ASavptr2 EQU #00100\n=__proto__ EQU #00F00\n"
# A name and a comment of the user's, on the program's string.
NOTES = "01800\tgreeting\tthe string that the program shows\n"
DESKTOP, NARROW = (1100, 800), (400, 800)


def build_atlas(zarnik, dump2rom, examples, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in ("ENTR48.ADD", "UENTR48.ADD"):
        shutil.copy(os.path.join(examples, name), work)
    with open(os.path.join(work, "ENTR48.ADD"), "a") as f:
        f.write(EXTRA_NAMES)
    with open(os.path.join(work, "ROM48.BIN.notes"), "w") as f:
        f.write(NOTES)
    subprocess.run([dump2rom, os.path.join(examples, "sample.dump"), os.path.join(work, "ROM48.BIN")], check=True)
    # In English, as the README shows it.
    subprocess.run([zarnik, "--lang", "en", "--atlas", "atlas"], cwd=work, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(work, "atlas")


def entry_names(work):
    names = []
    for file in ("ENTR48.ADD", "UENTR48.ADD"):
        with open(os.path.join(work, file)) as f:
            names += [line.split()[0][1:] for line in f if line.startswith("=")]
    with open(os.path.join(work, "ROM48.BIN.notes")) as f:
        names += [line.split("\t")[1] for line in f if line.split("\t")[1]]
    return sorted(names)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=%d,%d" % DESKTOP):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; as any other user it stays.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    # The console's messages, for the errors that a page's scripts throw.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def set_width(browser, size):
    """The window at that size, its page's viewport as wide as asked."""
    browser.set_window_size(*size)
    inner = browser.execute_script("return window.innerWidth")
    browser.set_window_size(size[0] + (size[0] - inner), size[1])


def shown_names(browser):
    """The names the index lists now: the narrowed list, or else the whole."""
    found = browser.find_element(By.ID, "found")
    table = found if found.is_displayed() else browser.find_element(By.ID, "names")
    return sorted(r.find_elements(By.TAG_NAME, "td")[1].text for r in table.find_elements(By.CSS_SELECTOR, "tbody tr")
                  if r.is_displayed())


def listed_names(browser):
    """The names of the narrowed list, in its order."""
    return [r.find_elements(By.TAG_NAME, "td")[1].text
            for r in browser.find_element(By.ID, "found").find_elements(By.CSS_SELECTOR, "tbody tr") if r.is_displayed()]


def in_view(browser, element):
    # Scrolling to an anchor may leave it a fraction of a pixel off.
    return browser.execute_script(
        "var r = arguments[0].getBoundingClientRect();"
        "return r.top > -1 && r.bottom < window.innerHeight + 1 && r.height > 0;", element)


def loaded(browser, ending):
    return browser.current_url.split("#")[0].endswith(ending) and \
        browser.execute_script("return document.readyState") == "complete"


def find(browser, wait, query, ending):
    """Types query into the page's find box, Enter, and waits for the page
    whose address ends so."""
    box = browser.find_element(By.ID, "find")
    box.clear()
    box.send_keys(query + Keys.ENTER)
    wait.until(lambda b: loaded(b, ending))


def keystroke_times(browser, query):
    """Types query into the index's box one key at a time; the time the
    filter took for each key, in milliseconds."""
    box = browser.find_element(By.ID, "find")
    box.clear()
    browser.execute_script("window.atlasFilterTimes = []")
    for key in query:
        box.send_keys(key)
    WebDriverWait(browser, 10).until(
        lambda b: len(b.execute_script("return window.atlasFilterTimes")) >= len(query))
    return browser.execute_script("return window.atlasFilterTimes")


def measure(atlas, query):
    profile = tempfile.mkdtemp(prefix="zarnik-chromium-")
    browser = start_browser(profile)
    try:
        browser.get("file://" + os.path.join(os.path.abspath(atlas), "index.html"))
        times = keystroke_times(browser, query)
        names = browser.execute_script("return window.ATLAS.names.length")
        print("%d names; filter per keystroke of %r: %s ms; longest %.1f ms" %
              (names, query, ", ".join("%.1f" % t for t in times), max(times)))
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    zarnik, dump2rom, examples, work = sys.argv[1:5]
    shots = sys.argv[5] if len(sys.argv) > 5 else work
    root = build_atlas(zarnik, dump2rom, examples, work)
    failures = []

    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL:", message)

    profile = tempfile.mkdtemp(prefix="zarnik-chromium-")
    browser = start_browser(profile)
    try:
        wait = WebDriverWait(browser, 10)
        index = "file://" + os.path.join(root, "index.html")
        browser.get(index)
        everyone = shown_names(browser)
        all_said = browser.find_element(By.ID, "shown").text
        check(everyone == entry_names(work), "the index shows %s" % everyone)

        # The list narrows as one types, case ignored, to the names that hold
        # what is typed, or that a pattern matches whole; each key's filter
        # is timed.
        for query, wanted in (("ptr", [n for n in everyone if "ptr" in n.lower()]),
                              ("*PTR", ["GETPTR", "SAVPTR"]), ("_*", ["D0SAVE", "PTRSAVE", "__proto__"]),
                              ("?UP", ["DUP"]), ("~", ["greeting"])):
            times = keystroke_times(browser, query)
            wait.until(lambda b: shown_names(b) == sorted(wanted))
            check(0 < len(wanted) < len(everyone), "%s narrows %d names to %d" % (query, len(everyone), len(wanted)))
            check("%d of %d" % (len(wanted), len(everyone)) in browser.find_element(By.ID, "shown").text,
                  "the count says %r" % browser.find_element(By.ID, "shown").text)
            check(max(times) < 50, "the filter took %s ms a key" % times)
            print("filter of %r: %s ms a key" % (query, ", ".join("%.1f" % t for t in times)))

        # The best first: the name itself (as typed, then in another case),
        # then the names that begin with it, then the others, in the index's
        # order. A name that begins with a mark's character is found as
        # typed; a query that finds nothing says so.
        for query, wanted in (("sav", ["SAVPTR", "ASavptr2", "D0SAVE", "PTRSAVE"]),
                              ("SAVPTR", ["SAVPTR", "ASavptr2"]), ("savptr", ["SAVPTR", "ASavptr2"]),
                              ("ptr", ["PTRSAVE", "ASavptr2", "GETPTR", "SAVPTR"]), ("__proto__", ["__proto__"]),
                              ("_proto", ["__proto__"]), ("zzz", [])):
            keystroke_times(browser, query)
            wait.until(lambda b: b.find_element(By.ID, "found").is_displayed())
            check(listed_names(browser) == wanted, "%s lists %s" % (query, listed_names(browser)))
            said = browser.find_element(By.ID, "shown").text
            check(said.startswith("No name found among the") if not wanted else "%d of" % len(wanted) in said,
                  "%s: the count says %r" % (query, said))

        # A link to the index with a query: the box holds it, decoded, and the
        # list is narrowed to it. A fragment that is no valid escape (a link
        # cut short or made by hand) is ignored: no script error, the box
        # empty and the whole list, and the box still narrows it.
        browser.get_log("browser")
        for fragment, value, wanted in (("find=%3FUP", "?UP", ["DUP"]), ("find=%E0%A4%A", "", everyone),
                                        ("find=SAV%", "", everyone), ("find=%FF", "", everyone)):
            browser.get("about:blank")
            browser.get(index + "#" + fragment)
            wait.until(lambda b: b.execute_script("return document.readyState") == "complete")
            errors = [e["message"] for e in browser.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, "#%s: %s" % (fragment, errors))
            box = browser.find_element(By.ID, "find")
            check(box.get_attribute("value") == value, "#%s puts %r in the box" % (fragment, box.get_attribute("value")))
            check(shown_names(browser) == sorted(wanted), "#%s shows %s" % (fragment, shown_names(browser)))
            said = browser.find_element(By.ID, "shown").text
            check(said == all_said if not value else "1 of" in said, "#%s: the count says %r" % (fragment, said))
            box.clear()
            box.send_keys("?UP")
            wait.until(lambda b: shown_names(b) == ["DUP"])

        # The find box of any page: a pattern that one name matches leads to
        # its page; an address to its line, with the line's label in view;
        # an address inside a line to that line.
        browser.get("file://" + os.path.join(root, "graphics.html"))
        find(browser, wait, "SAV*", "/entry/00100.html")
        check("=SAVPTR" in browser.find_element(By.TAG_NAME, "h1").text, "SAV* leads to SAVPTR's page")
        # The user's name, with its mark, to its page, its comment in view.
        find(browser, wait, "__proto__", "/entry/00F00.html")
        check("__proto__" in browser.find_element(By.TAG_NAME, "h1").text, "__proto__ leads to its page")
        find(browser, wait, "~greeting", "/entry/01800.html")
        check("~greeting" in browser.find_element(By.TAG_NAME, "h1").text, "~greeting leads to its page")
        comment = browser.find_elements(By.CSS_SELECTOR, "pre .comment")
        check(comment and comment[0].text == "; the string that the program shows" and in_view(browser, comment[0]),
              "~greeting's page shows its comment: %s" % [c.text for c in comment])
        for query, line, label in (("#00140", "00140", "=GETPTR:"), ("00142", "00140", "=GETPTR:"),
                                   ("0100A", "0100A", None), ("SUB_00E05", "00E05", "SUB_00E05:"),
                                   ("01800", "01800", "~greeting:")):
            find(browser, wait, query, "/code/00000.html" if line < "01000" else "/code/01000.html")
            wait.until(lambda b: b.execute_script("return location.hash") == "#" + line)
            element = browser.find_element(By.ID, line)
            check(in_view(browser, element), "%s: line %s is out of view" % (query, line))
            check(element.text.split("\n")[-1].startswith(line), "%s: line %s reads %r" % (query, line, element.text))
            if label:
                shown = [e for e in element.find_elements(By.CSS_SELECTOR, ".label") if e.text == label]
                check(shown and in_view(browser, shown[0]), "%s: the label %s is not in view" % (query, label))

        # A name to its page, one of its references to its line.
        browser.get(index)
        browser.find_element(By.LINK_TEXT, "SAVPTR").click()
        wait.until(lambda b: loaded(b, "/entry/00100.html"))
        references = browser.find_elements(By.CSS_SELECTOR, "#references a.line")
        check(len(references) > 0, "SAVPTR's page lists no reference")
        if references:
            target = references[-1].get_attribute("href")
            references[-1].click()
            wait.until(lambda b: b.current_url == target and loaded(b, ".html"))
            anchor = browser.execute_script("return location.hash").lstrip("#")
            check("/code/" in browser.current_url and anchor, "the reference leads to %s" % browser.current_url)
            line = browser.find_element(By.ID, anchor)
            check(in_view(browser, line), "line %s is out of view" % anchor)

        # A pointer of the program's body to the page of the object it names.
        browser.get("file://" + os.path.join(root, "entry", "01000.html"))
        browser.find_element(By.CSS_SELECTOR, "pre").find_element(By.LINK_TEXT, "DUP").click()
        wait.until(lambda b: loaded(b, "/entry/00E00.html"))
        check("=DUP" in browser.find_element(By.TAG_NAME, "h1").text, "the pointer DUP leads to DUP's page")

        # A graphic's entry page shows its picture.
        browser.get("file://" + os.path.join(root, "entry", "02000.html"))
        picture = browser.find_element(By.CSS_SELECTOR, "img.graphic")
        wait.until(lambda b: b.execute_script("return arguments[0].complete", picture))
        width = browser.execute_script("return arguments[0].naturalWidth", picture)
        check(width == 131, "the picture's natural width is %s" % width)

        # No page is wider than the window, wide or narrow; the README's
        # screenshots at both widths.
        for size, shot in ((DESKTOP, "atlas.png"), (NARROW, "atlas-narrow.png")):
            set_width(browser, size)
            for page in ("index.html", "entry/02000.html", "entry/01000.html", "entry/00100.html",
                         "code/00000.html", "code.html", "graphics.html"):
                browser.get("file://" + os.path.join(root, page))
                wide, window = browser.execute_script(
                    "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
                check(wide <= window, "%s at %d px is %d px wide" % (page, size[0], wide))
            browser.get("file://" + os.path.join(root, "entry", "02000.html"))
            browser.save_screenshot(os.path.join(shots, shot))
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)

    if failures:
        sys.exit(1)
    print("atlas works in the browser; screenshots in", shots)


if sys.argv[1] == "--measure":
    measure(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "SAVPTR")
else:
    main()
