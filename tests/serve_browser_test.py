#!/usr/bin/env python3
"""End-to-end test of `morvane serve` in headless Chromium: starts the host
on a free loopback port, loads an example with one click, converts, checks
the result and the console the page shows, saves a screenshot in the build
folder, opens the shared link and checks that it converts the same again,
sees a conversion beyond the time limit end with its message on the page,
and stops the host.

Usage: serve_browser_test.py MORVANE BUILD_DIR EXAMPLES_DIR
Exit status 77 (a skip for ctest) when Chromium, its driver or Selenium is missing."""
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77


def skip(why):
    print('SKIP: ' + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip('python3-selenium is not installed')

CHROMIUM = shutil.which('chromium') or shutil.which('chromium-browser')
DRIVER = shutil.which('chromedriver') or ('/usr/bin/chromedriver' if os.path.exists('/usr/bin/chromedriver') else None)
if not CHROMIUM or not DRIVER:
    skip('chromium and chromium-driver are not installed')

MORVANE, BUILD, EXAMPLES = sys.argv[1:4]
EXAMPLE = 'html_escape'


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def start_host():
    host = subprocess.Popen([MORVANE, 'serve', '--listen', '127.0.0.1:0', '--examples', EXAMPLES,
                             '--time-limit', '2'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    first = host.stdout.readline()
    prefix = 'morvane: serving on '
    if not first.startswith(prefix) or 'loopback only' not in first:
        host.kill()
        sys.exit('the host did not say where it listens on loopback: ' + first)
    return host, first[len(prefix):].split()[0]


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ('--headless=new', '--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu',
                     '--window-size=1400,1000', '--no-first-run', '--disable-extensions'):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(executable_path=DRIVER), options=options)


def frame_text(driver, frame_id):
    driver.switch_to.frame(driver.find_element(By.ID, frame_id))
    text = driver.find_element(By.TAG_NAME, 'body').text
    driver.switch_to.default_content()
    return text.replace('\r\n', '\n')


def wait_for_conversion(driver, count):
    WebDriverWait(driver, 30).until(
        lambda d: d.find_element(By.TAG_NAME, 'body').get_attribute('data-conversions') == str(count)
        and d.find_element(By.TAG_NAME, 'body').get_attribute('data-state') == 'done')


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    folder = os.path.join(EXAMPLES, EXAMPLE)
    schema, text = read(os.path.join(folder, 'schema.txt')), read(os.path.join(folder, 'source.txt'))
    expected = read(os.path.join(folder, 'expected.txt'))
    host, url = start_host()
    driver = None
    try:
        driver = browser()
        driver.get(url)
        WebDriverWait(driver, 30).until(
            lambda d: int(d.find_element(By.ID, 'examples').get_attribute('data-loaded') or 0) > 0)
        driver.find_element(By.CSS_SELECTOR, 'button.example[data-name="%s"]' % EXAMPLE).click()
        check(driver.find_element(By.ID, 'schema').get_attribute('value') == schema, 'the example schema was not loaded')
        check(driver.find_element(By.ID, 'text').get_attribute('value') == text, 'the example text was not loaded')

        driver.find_element(By.ID, 'convert').click()
        wait_for_conversion(driver, 1)
        status = driver.find_element(By.ID, 'status').text
        check(status == 'Converted.', 'status line: ' + status)
        result = frame_text(driver, 'result')
        console = frame_text(driver, 'console')
        check('Converted by the Morvane engine' in result, 'no credit line in the result: ' + result)
        check(expected.strip() in result, 'the result shown is not the expected one:\n' + result)
        check('is ready for console output.' in console, 'no web-mode notice on the console: ' + console)
        check('PROCESSING FILE: stdin' in console, 'the console does not show the conversion: ' + console)
        time.sleep(0.5)  # the frames paint after their text is there
        shot = os.path.join(BUILD, 'serve-page.png')
        driver.save_screenshot(shot)
        check(os.path.getsize(shot) > 10000, 'the screenshot is empty')

        # A shared link carries schema and text and converts them again.
        driver.find_element(By.ID, 'share').click()
        link = driver.find_element(By.ID, 'share-link').get_attribute('value')
        check(link.startswith(url + '#schema='), 'share link: ' + link)
        driver.get('about:blank')
        driver.get(link)
        wait_for_conversion(driver, 1)
        check(driver.find_element(By.ID, 'schema').get_attribute('value') == schema, 'the link lost the schema')
        check(driver.find_element(By.ID, 'text').get_attribute('value') == text, 'the link lost the text')
        check(frame_text(driver, 'result') == result, 'the shared link converted differently')

        # A schema that never ends is stopped, and the page says why.
        driver.find_element(By.ID, 'schema').clear()
        driver.find_element(By.ID, 'schema').send_keys('\\\\\n-a\n  .a :.<\n')
        driver.find_element(By.ID, 'convert').click()
        wait_for_conversion(driver, 2)
        status = driver.find_element(By.ID, 'status')
        check(status.text.startswith('408: The conversion took longer than the limit of 2 s'), 'status: ' + status.text)
        check('error' in status.get_attribute('class'), 'the time limit is not shown as an error')
        check('PROJECTS STOPPED' in frame_text(driver, 'console'), 'the stopped run left no console')
    finally:
        if driver:
            driver.quit()
        host.send_signal(signal.SIGTERM)
        try:
            rest, _ = host.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            host.kill()
            raise
    check(host.returncode == 0, 'the host ended with %d' % host.returncode)
    check('morvane: stopped' in rest, 'the host did not say it stopped: ' + rest)
    print('browser test passed; screenshot in ' + os.path.join(BUILD, 'serve-page.png'))


if __name__ == '__main__':
    main()
