#!/usr/bin/python3
"""The preview page in a real browser: headless Chromium through its WebDriver, WebGL in software.

kestrin-host writes the pages of examples/shapes.nc and of small programs written here, the
fixture (preview-page-fixture) those with a Stock filled by hand; each test loads them and reads
the screenshot's pixels where the page's own projection (kestrinPreview.project) puts known points
of the program, so that the checks follow the layout instead of restating it.

  page_test.py --host KESTRIN_HOST --fixture PAGE_FIXTURE --chromium CHROMIUM --driver CHROMEDRIVER
               --examples DIR [--keep DIR] [unittest arguments]
"""
import argparse
import base64
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

ARGS = None
WORK = None
BACKGROUND = (0xF4, 0xF4, 0xF2)
HIGHLIGHT = (0xFF, 0x00, 0xCC)


def read_png(data):
    """The pixels of a PNG of 8-bit RGB or RGBA, not interlaced: (width, height, rows of RGB)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks, width = 8, [], 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            chunks.append(body)
        at += size + 12
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 255
        rows.append(bytes(line))
        previous = line
    pixels = [[tuple(r[x * channels:x * channels + 3]) for x in range(width)] for r in rows]
    return width, height, pixels


class Screen:
    """The view's pixels as the browser shows them: each look a screenshot of the few pixels
    around a point (the page's view stays as it is between looks)."""

    def __init__(self, driver):
        self.driver = driver

    def around(self, x, y, reach):
        left, top = int(round(x)) - reach, int(round(y)) - reach
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": left, "y": top, "width": 2 * reach + 1,
                                      "height": 2 * reach + 1, "scale": 1}})
        _, _, rows = read_png(base64.b64decode(shot["data"]))
        return [p for row in rows for p in row]

    def at(self, x, y):
        return self.around(x, y, 0)[0]

    def near(self, x, y, wanted, reach=2, tolerance=8):
        """Whether a pixel within reach of (x, y) has the wanted colour."""
        return any(all(abs(a - b) <= tolerance for a, b in zip(p, wanted))
                   for p in self.around(x, y, reach))

    def blank(self, x, y, reach=2):
        """Whether every pixel within reach of (x, y) is the view's background."""
        return all(p == BACKGROUND for p in self.around(x, y, reach))


def host_page(name, program=None, source=None, options=()):
    """The page that kestrin-host writes of a program (text written here, or a file)."""
    if source is None:
        source = os.path.join(WORK, name + ".nc")
        with open(source, "w") as f:
            f.write(program)
    page = os.path.join(WORK, name + ".html")
    subprocess.run([ARGS.host, "preview", *options, source, "-o", page], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert os.path.exists(page), "kestrin-host wrote no page of " + source
    return page


class Browser(unittest.TestCase):
    driver = None

    @classmethod
    def setUpClass(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = ARGS.chromium
        for a in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                  "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                  "--window-size=1400,1000", "--force-device-scale-factor=1", "--hide-scrollbars"]:
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(ARGS.driver), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def load(self, page):
        d = self.driver
        d.get_log("browser")
        d.get_log("performance")
        d.get("file://" + page)
        result = d.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "kestrinPreview.ready.then(() => done('ready'), e => done('failed: ' + e));")
        self.assertEqual(result, "ready", page)
        d.execute_script("window.scrollTo(0, 0)")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def project(self, x, y, z):
        return self.js("return kestrinPreview.project(...arguments)", x, y, z)

    def view(self, name):
        self.js("kestrinPreview.view(arguments[0])", name)

    def show(self, **layers):
        """Ticks or clears the view's check boxes: cuts, rapids, air, stock, warnings."""
        for name, on in layers.items():
            box = self.driver.find_element(By.ID, "show-" + name)
            if box.is_selected() != on:
                box.click()

    def click_at(self, x, y):
        actions = ActionChains(self.driver)
        actions.w3c_actions.pointer_action.move_to_location(int(round(x)), int(round(y)))
        actions.w3c_actions.pointer_action.click()
        actions.perform()


class Offline(Browser):
    def test_pages_load_without_error_or_request(self):
        warned = host_page("warned",
                           "G21 G90\nG0 X0 Y0 Z5\nG64\nG1 Z-1 F200\nX10 (\nX10 Y10\nM30\n")
        for page in [host_page("shapes", source=os.path.join(ARGS.examples, "shapes.nc")), warned,
                     os.path.join(WORK, "stock-top.html"), os.path.join(WORK, "lathe.html")]:
            with self.subTest(page=os.path.basename(page)):
                with open(page, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                # No address to load: the XHTML namespace name of three.js is an identifier.
                urls = set(re.findall(r"https?://[^\s\"'<>)]*", text))
                self.assertEqual(urls - {"http://www.w3.org/1999/xhtml"}, set())
                self.load(page)
                errors = [e for e in self.driver.get_log("browser")
                          if e["level"] in ("SEVERE", "WARNING")]
                self.assertEqual(errors, [])
                requests = []
                for entry in self.driver.get_log("performance"):
                    message = json.loads(entry["message"])["message"]
                    if message["method"] == "Network.requestWillBeSent":
                        url = message["params"]["request"]["url"]
                        if not url.startswith(("file://", "data:", "blob:")):
                            requests.append(url)
                self.assertEqual(requests, [])
                resources = self.js("return performance.getEntriesByType('resource').length")
                self.assertEqual(resources, 0)
                # The tables under the view keep their ids.
                for id in ["feed-length", "rapid-length", "feed-time", "units", "feed-min-X",
                           "all-max-Z"]:
                    self.driver.find_element(By.ID, id)


class Shapes(Browser):
    """examples/shapes.nc: a 40 x 40 square from the origin and a circle of radius 10 about X70
    Y20, both cut at Z-1, in the deepest colour of the depth legend."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.page = host_page("shapes", source=os.path.join(ARGS.examples, "shapes.nc"))

    def setUp(self):
        self.load(self.page)
        # The path alone: the stock that it cut lies under it.
        self.show(stock=False)
        self.cut = tuple(self.js("return kestrinPreview.depthColour(-1)"))

    def square_and_circle(self):
        points = [(40 * t, 0) for t in (0.3, 0.7)] + [(40, 40 * t) for t in (0.25, 0.75)]
        points += [(40 * t, 40) for t in (0.2, 0.8)] + [(0, 40 * t) for t in (0.3, 0.8)]
        points += [(70 + 10 * math.cos(a), 20 + 10 * math.sin(a)) for a in
                   [i * math.pi / 6 + 0.2 for i in range(12)]]
        return points

    def test_square_and_circle_land_on_their_pixels(self):
        for name in ["top", "iso"]:
            with self.subTest(view=name):
                self.view(name)
                screen = Screen(self.driver)
                for x, y in self.square_and_circle():
                    px, py = self.project(x, y, -1)
                    self.assertTrue(screen.near(px, py, self.cut), (name, x, y, screen.at(px, py)))
                # Inside the square and the circle, nothing.
                for x, y in [(20, 30), (10, 10), (70, 20), (73, 17)]:
                    px, py = self.project(x, y, -1)
                    self.assertTrue(screen.blank(px, py), (name, x, y))
        # One scale for every view: the square's side is as long on the screen in top and front.
        self.view("top")
        top = self.project(40, 0, -1)[0] - self.project(0, 0, -1)[0]
        self.view("front")
        front = self.project(40, 0, -1)[0] - self.project(0, 0, -1)[0]
        self.assertAlmostEqual(top, front, delta=0.5)

    def test_rapids_lie_beneath_the_cuts_and_toggle(self):
        self.view("top")
        # The rapid from the square's corner to the circle crosses its side X40 at Y 13.3.
        # Around the crossing the side's column of pixels is the cut's in every row.
        px, py = self.project(40, 40 / 3, -1)
        rows = Screen(self.driver).around(px, py, 3)
        column = [x for x in range(7) if rows[x] == self.cut]
        self.assertEqual(len(column), 1, rows[:7])
        self.assertEqual([rows[7 * y + column[0]] for y in range(7)], [self.cut] * 7)
        rx, ry = self.project(50, 50 / 3, 5)
        self.assertFalse(Screen(self.driver).blank(rx, ry, reach=1))
        self.show(rapids=False)
        self.assertTrue(Screen(self.driver).blank(rx, ry, reach=1))
        self.show(cuts=False)
        sx, sy = self.project(40, 10, -1)
        self.assertTrue(Screen(self.driver).blank(sx, sy, reach=1))
        self.show(rapids=True, cuts=True)

    def test_picture_and_program_select_each_other(self):
        self.view("top")
        # A click on the square's side X40 (N50 Y40, line 7) shows its line.
        self.click_at(*self.project(40, 20, -1))
        selected = self.js("return kestrinPreview.selected()")
        self.assertEqual(selected["line"], 7)
        self.assertIn("N50 Y40", self.driver.find_element(By.ID, "selection").text)
        # A click on a line of the source listing highlights its move and centres the view on it.
        self.js("kestrinPreview.view('top')")
        row = self.driver.find_element(By.CSS_SELECTOR, "#source [data-line='8']")
        row.click()
        self.assertEqual(self.js("return kestrinPreview.selected().line"), 8)
        px, py = self.project(20, 40, -1)
        stage = self.driver.find_element(By.ID, "stage").rect
        self.assertAlmostEqual(px, stage["x"] + stage["width"] / 2, delta=2)
        self.assertAlmostEqual(py, stage["y"] + stage["height"] / 2, delta=2)
        self.assertTrue(Screen(self.driver).near(px, py, HIGHLIGHT, reach=1))
        # A comment line makes no move: the move before it stands for it.
        self.js("kestrinPreview.selectLine(2)")
        self.assertEqual(self.js("return kestrinPreview.selected().moves.length"), 0)

    def test_the_player_shows_the_moves_up_to_a_line(self):
        self.view("top")
        self.js("kestrinPreview.play(7)")
        screen = Screen(self.driver)
        self.assertTrue(screen.near(*self.project(40, 20, -1), self.cut))   # line 7
        self.assertTrue(screen.blank(*self.project(20, 40, -1)))            # line 8
        self.assertTrue(screen.blank(*self.project(80, 20, -1)))            # the circle, line 13
        slider = self.driver.find_element(By.ID, "play")
        self.assertEqual(slider.get_attribute("value"), "7")
        self.js("kestrinPreview.play(Infinity)")
        screen = Screen(self.driver)
        self.assertTrue(screen.near(*self.project(20, 40, -1), self.cut))
        self.assertTrue(screen.near(*self.project(80, 20, -1), self.cut))


class Meaning(Browser):
    def test_the_deepest_cut_has_the_legends_deepest_colour(self):
        page = host_page("depths", "G21 G90\nG0 X0 Y0 Z5\nG1 Z-1 F300\nX30\nG0 Z5\nY20\n"
                                   "G1 Z-3\nX0\nG0 Z5\nM30\n")
        self.load(page)
        self.view("top")
        # The legend's bar runs from the work's top down to the deepest cut: its bottom pixel.
        bar = self.driver.find_element(By.CSS_SELECTOR, "#legend .bar").rect
        deepest = Screen(self.driver).at(bar["x"] + bar["width"] / 2, bar["y"] + bar["height"] - 1)
        self.assertEqual(self.driver.find_element(By.ID, "legend-z-min").text, "-3")
        self.assertEqual(self.driver.find_element(By.ID, "legend-z-max").text, "0")
        screen = Screen(self.driver)
        self.assertTrue(screen.near(*self.project(15, 20, -3), deepest, reach=1, tolerance=4))
        # The shallower cut is not in it.
        self.assertFalse(screen.near(*self.project(15, 0, -1), deepest, reach=1, tolerance=40))

    def test_air_moves_tools_and_warnings(self):
        page = host_page("marked", "G21 G90\nT1\nG0 X0 Y0 Z5\nG1 X10 F300\nG1 Z-1\nX20\nG64\n"
                                   "T2\nG1 X20 Y10\nG0 Z5\nM30\n")
        self.load(page)
        self.view("top")
        info = self.js("return kestrinPreview.info")
        self.assertEqual(info["tools"], [1.0, 2.0])
        # The feed at Z5 (line 4) is an air move, in its own colour, and toggles apart.
        px, py = self.project(5, 0, 5)
        self.assertTrue(Screen(self.driver).near(px, py, (0x26, 0xA6, 0x9A), reach=1))
        self.show(air=False)
        self.assertTrue(Screen(self.driver).blank(px, py, reach=1))
        self.show(air=True)
        # The warning of G64 (line 7) is listed beside the view; a click selects and shows it.
        row = self.driver.find_element(By.CSS_SELECTOR, "#warning-list [data-line='7']")
        self.assertIn("G64", row.text)
        row.click()
        self.assertEqual(self.js("return kestrinPreview.selected().line"), 7)
        self.assertIn("G64 is not interpreted", self.driver.find_element(By.ID, "selection").text)
        # Its marker stands where line 7 leaves the tool, and a click on it selects it too.
        self.view("top")
        mx, my = self.project(20, 0, -1)
        self.assertTrue(Screen(self.driver).near(mx, my, (0xFF, 0x8C, 0x00), reach=1))
        self.js("kestrinPreview.selectLine(1)")
        self.click_at(mx, my)
        self.assertEqual(self.js("return kestrinPreview.selected().line"), 7)
        # By tool: the cut of T2 in the second tool's colour, the legend naming both.
        select = self.driver.find_element(By.ID, "colour-by")
        select.find_element(By.CSS_SELECTOR, "option[value='tool']").click()
        self.assertIn("T2", self.driver.find_element(By.ID, "legend-tools").text)
        second = (0xD6, 0x27, 0x28)
        self.assertTrue(Screen(self.driver).near(*self.project(20, 5, -1), second, reach=1))
        # The tool is named, the default said to be one.
        note = self.driver.find_element(By.ID, "tool-note").text
        self.assertIn("3 mm flat end (the default", note)


class Stock(Browser):
    """The fixture's hand-made stocks, drawn as the page draws every shape of Stock."""

    def test_the_pocket_that_a_program_cuts(self):
        # examples/pocket.nc with its own 10 mm end mill: a first pass at Z-3 over the whole
        # 60 x 40 pocket, then its outline at Z-6, the tool's centre 5 in from each wall. Where
        # the drawn stock lies, found by casting a ray straight down onto its mesh.
        self.load(host_page("pocket", source=os.path.join(ARGS.examples, "pocket.nc"),
                            options=["--tool-diameter", "10"]))
        # The first pass's floor, the outline's, and the uncut band around the pocket.
        places = [(30, 20), (20, 15), (3, 20), (30, 37), (57, 3), (-1.5, 20), (61.5, 20), (30, 41.5)]
        depths = [-3, -3, -6, -6, -6, 0, 0, 0]
        heights = self.js("""
            const mesh = kestrinPreview.stockMesh, ray = new THREE.Raycaster();
            mesh.updateMatrixWorld(true);
            return arguments[0].map(([x, y]) => {
              ray.set(new THREE.Vector3(x, y, 100), new THREE.Vector3(0, 0, -1));
              const hit = ray.intersectObject(mesh)[0];
              return hit ? mesh.worldToLocal(hit.point.clone()).z : null;
            });""", [list(p) for p in places])
        for (x, y), z, want in zip(places, heights, depths):
            self.assertIsNotNone(z, (x, y))
            self.assertAlmostEqual(z, want, delta=0.05, msg=(x, y))
        self.assertIn("10 mm flat end.", self.driver.find_element(By.ID, "tool-note").text)


    def test_a_top_heightmap_is_drawn_under_the_path(self):
        self.load(os.path.join(WORK, "stock-top.html"))
        self.view("top")
        self.show(cuts=False, rapids=False, air=False)
        floor = self.project(10, 5, -2)
        outside = self.project(26, -3, 0)   # on the stock, outside the pocket
        beyond = self.project(35, 20, 0)    # past the stock's edge
        screen = Screen(self.driver)
        self.assertNotEqual(screen.at(*floor), BACKGROUND)
        self.assertNotEqual(screen.at(*outside), BACKGROUND)
        self.assertTrue(screen.blank(*beyond))
        self.show(stock=False)
        self.assertTrue(Screen(self.driver).blank(*floor))
        self.show(stock=True, cuts=True, rapids=True, air=True)
        # The path lies over the stock that it cut, in the iso view too.
        deepest = tuple(self.js("return kestrinPreview.depthColour(-2)"))
        for name in ["top", "iso"]:
            self.view(name)
            self.assertTrue(Screen(self.driver).near(*self.project(10, 0, -2), deepest, reach=1),
                            name)
        self.assertIn("3 mm flat end.", self.driver.find_element(By.ID, "tool-note").text)

    def test_a_cylinder_about_x(self):
        self.load(os.path.join(WORK, "stock-cylinder.html"))
        self.view("front")
        self.show(cuts=False, rapids=False, air=False)
        screen = Screen(self.driver)
        # In front, the cylinder's outline: radius 10 outside the groove, 8 in it.
        self.assertNotEqual(screen.at(*self.project(5, 0, 9)), BACKGROUND)
        self.assertTrue(screen.blank(*self.project(15, 0, 9.3), reach=1))
        self.assertNotEqual(screen.at(*self.project(15, 0, -7)), BACKGROUND)
        self.assertTrue(screen.blank(*self.project(5, 0, 11), reach=1))
        self.assertIn("6 mm ball end.", self.driver.find_element(By.ID, "tool-note").text)

    def test_a_lathe_part_lies_z_right_x_up_mirrored(self):
        self.load(os.path.join(WORK, "lathe.html"))
        # The default view: Z to the right, X up.
        z0, z20 = self.project(10, 0, 0), self.project(10, 0, -20)
        self.assertAlmostEqual(z0[1], z20[1], delta=0.5)
        self.assertGreater(z0[0], z20[0] + 50)
        x0, x10 = self.project(0, 0, -10), self.project(10, 0, -10)
        self.assertAlmostEqual(x0[0], x10[0], delta=0.5)
        self.assertGreater(x0[1], x10[1] + 20)
        self.show(stock=False, rapids=False)
        screen = Screen(self.driver)
        # The profile at X10 from Z0 to Z-20, and its mirror at X-10.
        self.assertFalse(screen.blank(*self.project(10, 0, -10), reach=1))
        self.assertFalse(screen.blank(*self.project(-10, 0, -10), reach=1))
        self.assertTrue(screen.blank(*self.project(-10, 0, -25), reach=1))
        # The revolved stock: radius 6 beyond Z-20, where no path runs at X-5.
        self.show(stock=True)
        screen = Screen(self.driver)
        self.assertNotEqual(screen.at(*self.project(-5, 0, -25)), BACKGROUND)
        self.assertTrue(screen.blank(*self.project(-8, 0, -25), reach=1))


def main():
    global ARGS, WORK
    parser = argparse.ArgumentParser()
    for name in ["--host", "--fixture", "--chromium", "--driver", "--examples"]:
        parser.add_argument(name, required=True)
    parser.add_argument("--keep")
    ARGS, rest = parser.parse_known_args()
    with tempfile.TemporaryDirectory() as temporary:
        WORK = ARGS.keep or temporary
        os.makedirs(WORK, exist_ok=True)
        subprocess.run([ARGS.fixture, WORK], check=True)
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
