#!/usr/bin/python3
"""How soon a preview page is interactive: for each NC program, the page that kestrin-host writes
(its size), loaded in headless Chromium (software WebGL) from file://, the milliseconds from the
start of navigation until kestrinPreview.ready resolves (the data inflated, the scene built and
drawn), and then those of one view change and of one pick (a click's search for the move under
it), each the best of the runs.

  scripts/page-time.py [--host build/later/kestrin-host] [--runs 3] PROGRAM...

With no program: the shared corpus's Skull and tiger and examples/shapes.nc. Needs the later tree
built and the test part of scripts/setup.sh (chromium, chromium-driver, python3-selenium).
"""
import argparse
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULTS = ["../shared/corpus/iso/gsender__Skull_Finishing.gcode",
            "../shared/corpus/iso/camotics__tiger.nc", "examples/shapes.nc"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default=os.path.join(ROOT, "build/later/kestrin-host"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("programs", nargs="*")
    args = parser.parse_args()
    programs = args.programs or [os.path.join(ROOT, p) for p in DEFAULTS]

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
              "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--window-size=1400,1000"]:
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    print("%-40s %10s %9s %9s %9s" % ("program", "page MB", "ready ms", "view ms", "pick ms"))
    with tempfile.TemporaryDirectory() as work:
        for program in programs:
            if not os.path.exists(program):
                print("%-40s (not found)" % os.path.basename(program))
                continue
            page = os.path.join(work, "page.html")
            subprocess.run([args.host, "preview", program, "-o", page], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            best = None
            for _ in range(args.runs):
                driver.get("file://" + page)
                times = driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    kestrinPreview.ready.then(() => {
                      const ready = performance.now();
                      kestrinPreview.view('top');
                      const viewed = performance.now();
                      const r = document.querySelector('#stage canvas').getBoundingClientRect();
                      kestrinPreview.pick(r.left + r.width / 2, r.top + r.height / 2);
                      done([ready, viewed - ready, performance.now() - viewed]);
                    }, e => done(null));""")
                if times and (best is None or times[0] < best[0]):
                    best = times
            size = os.path.getsize(page) / 1e6
            if best is None:
                print("%-40s %10.2f   (the view did not load)" % (os.path.basename(program), size))
            else:
                print("%-40s %10.2f %9.0f %9.0f %9.0f" % (os.path.basename(program), size, *best))
    driver.quit()


if __name__ == "__main__":
    sys.exit(main())
