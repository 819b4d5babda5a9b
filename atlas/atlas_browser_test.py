#!/usr/bin/env python3
"""The atlas of the sample in a real browser: headless Chromium driven by
Selenium, the pages opened from the disk.

  atlas_browser_test.py ZARNIK DUMP2ROM EXAMPLES WORKDIR [SCREENSHOT.png]

Types part of a name into the index's search box and sees the list narrow to
the names that hold it, follows one to its entry page, follows one of its
references to the code pages and finds that line in view, and finds the
inline picture of a graphic loaded. The sample's screen graphic gets a name
of its own here (the sample names no graphic), so that it has an entry page.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ZARNIK, DUMP2ROM, EXAMPLES, WORK = sys.argv[1:5]
SCREENSHOT = sys.argv[5] if len(sys.argv) > 5 else os.path.join(WORK, "atlas.png")
SCREEN_NAME = "=SCREEN EQU #02000\n"


def build_atlas():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name in ("ENTR48.ADD", "UENTR48.ADD"):
        shutil.copy(os.path.join(EXAMPLES, name), WORK)
    with open(os.path.join(WORK, "ENTR48.ADD"), "a") as f:
        f.write(SCREEN_NAME)
    subprocess.run([DUMP2ROM, os.path.join(EXAMPLES, "sample.dump"), os.path.join(WORK, "ROM48.BIN")], check=True)
    subprocess.run([ZARNIK, "--atlas", "atlas"], cwd=WORK, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return os.path.join(WORK, "atlas")


def names_holding(part):
    names = []
    for file in ("ENTR48.ADD", "UENTR48.ADD"):
        with open(os.path.join(WORK, file)) as f:
            names += [line.split()[0][1:] for line in f if line.startswith("=")]
    return sorted(n for n in names if part.lower() in n.lower())


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--window-size=1100,800"):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; as any other user it stays.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def visible_names(browser):
    rows = browser.find_elements(By.CSS_SELECTOR, "#names tbody tr")
    return sorted(r.find_elements(By.TAG_NAME, "td")[1].text for r in rows if r.is_displayed())


def in_view(browser, element):
    # Scrolling to an anchor may leave it a fraction of a pixel off.
    return browser.execute_script(
        "var r = arguments[0].getBoundingClientRect();"
        "return r.top > -1 && r.bottom < window.innerHeight + 1 && r.height > 0;", element)


def main():
    root = build_atlas()
    failures = []

    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL:", message)

    profile = tempfile.mkdtemp(prefix="zarnik-chromium-")
    browser = start_browser(profile)
    try:
        wait = WebDriverWait(browser, 10)
        browser.get("file://" + os.path.join(root, "index.html"))
        everyone = visible_names(browser)
        check(everyone == names_holding(""), "the index shows %s" % everyone)

        # The list narrows as one types, case ignored.
        box = browser.find_element(By.ID, "search")
        box.send_keys("ptr")
        wanted = names_holding("ptr")
        wait.until(lambda b: visible_names(b) == wanted)
        check(0 < len(wanted) < len(everyone), "ptr narrows %d names to %d" % (len(everyone), len(wanted)))
        check("%d of %d" % (len(wanted), len(everyone)) in browser.find_element(By.ID, "shown").text,
              "the count says %r" % browser.find_element(By.ID, "shown").text)

        # The name to its page, one of its references to its line.
        browser.find_element(By.LINK_TEXT, "SAVPTR").click()
        wait.until(lambda b: b.current_url.endswith("/entry/00100.html"))
        check("=SAVPTR" in browser.find_element(By.TAG_NAME, "h1").text, "SAVPTR's page")
        references = browser.find_elements(By.CSS_SELECTOR, "#references a.line")
        check(len(references) > 0, "SAVPTR's page lists no reference")
        if references:
            target = references[-1].get_attribute("href")
            references[-1].click()
            wait.until(lambda b: b.current_url == target and
                       b.execute_script("return document.readyState") == "complete")
            anchor = browser.execute_script("return location.hash").lstrip("#")
            check("/code/" in browser.current_url and anchor, "the reference leads to %s" % browser.current_url)
            line = browser.find_element(By.ID, anchor)
            check(in_view(browser, line), "line %s is out of view" % anchor)
            check(line.text.startswith(anchor), "line %s reads %r" % (anchor, line.text))

        # A graphic's entry page shows its picture.
        browser.get("file://" + os.path.join(root, "entry", "02000.html"))
        picture = browser.find_element(By.CSS_SELECTOR, "img.graphic")
        wait.until(lambda b: b.execute_script("return arguments[0].complete", picture))
        width = browser.execute_script("return arguments[0].naturalWidth", picture)
        check(width == 131, "the picture's natural width is %s" % width)

        # For the README: the entry page of the sample's screen.
        browser.save_screenshot(SCREENSHOT)
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)

    if failures:
        sys.exit(1)
    print("atlas works in the browser; screenshot in", SCREENSHOT)


main()
