#!/usr/bin/python3
"""A picture of a preview page's 3D view: the page loaded in headless Chromium (software WebGL)
from file://, turned to one of its views, the layers named hidden, and the view's element saved as
a PNG. The pictures in the README were made so, from pages written with
`kestrin-host preview --tool-diameter 3 --ball-tool FILE -o NAME.html`.

  scripts/page-picture.py PAGE.html OUT.png [--view top|front|side|iso] [--hide cuts,rapids,air]

Needs the test part of scripts/setup.sh (chromium, chromium-driver, python3-selenium).
"""
import argparse
import os

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("out")
    parser.add_argument("--view", default="iso", choices=["top", "front", "side", "iso"])
    parser.add_argument("--hide", default="", help="layers to hide: cuts, rapids, air, stock, warnings")
    args = parser.parse_args()

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--use-angle=swiftshader",
              "--enable-unsafe-swiftshader", "--window-size=1400,1000",
              "--force-device-scale-factor=1", "--hide-scrollbars"]:
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"),
                              options=options)
    try:
        driver.get("file://" + os.path.abspath(args.page))
        driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; kestrinPreview.ready.then(() => done())")
        driver.execute_script("kestrinPreview.view(arguments[0])", args.view)
        for layer in filter(None, args.hide.split(",")):
            box = driver.find_element(By.ID, "show-" + layer)
            if box.is_selected():
                box.click()
        driver.find_element(By.ID, "stage").screenshot(args.out)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
