// The browser tests' driver: starts a headless browser (Debian's chromium, or
// firefox-esr), serves the page on 127.0.0.1, drives it with real input
// through the browser's DevTools protocol, takes screenshots of the client
// area in device pixels and hands each to the C++ picture check, whose
// verdict is the test's. Nothing here judges a picture.
//
//   node driver.mjs --case NAME --page DIR --check PROGRAM --out DIR
//                   [--ratio R] [--browser chromium|firefox] [--faults DIR]
//                   [--screen-ratio 1]
//
// The browser is found as QUADFILL_BROWSER or on the PATH.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {spawnSync, execFileSync} from 'node:child_process';
import puppeteer from 'puppeteer-core';
import {decodePng, encodePpm} from './png.mjs';

const args = {};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (!a.startsWith('--')) throw new Error(`unexpected argument ${a}`);
  const eq = a.indexOf('=');
  if (eq > 0) args[a.slice(2, eq)] = a.slice(eq + 1);
  else args[a.slice(2)] = process.argv[++i];
}
const ratio = +(args.ratio || 1);
const browserName = args.browser || 'chromium';
const out = path.resolve(args.out || '.');
fs.mkdirSync(out, {recursive: true});
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

function findBrowser() {
  if (process.env.QUADFILL_BROWSER) return process.env.QUADFILL_BROWSER;
  const names = browserName === 'firefox' ? ['firefox-esr', 'firefox'] : ['chromium', 'chromium-browser'];
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  return null;
}

// A static server for the page's folders, on 127.0.0.1 only: /page/... and
// /faults/....
function serve(roots) {
  const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const [, root, ...rest] = url.pathname.split('/');
    const base = roots[root];
    const file = base && path.join(base, rest.join('/') || 'index.html');
    if (!file || !file.startsWith(base) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

class TFailure extends Error {}

// The C++ check: exit status 0 when the picture is right; its output says
// what is wrong otherwise.
function check(picture, files, options = {}) {
  const argv = [picture, String(options.ratio || ratio), ...files];
  for (const [key, value] of Object.entries(options))
    if (key !== 'ratio') argv.push(`--${key}=${value}`);
  const result = spawnSync(args.check, argv, {encoding: 'utf8'});
  if (result.error) throw result.error;
  return {right: result.status === 0, report: (result.stdout || '') + (result.stderr || ''),
          status: result.status};
}

function crop(image, width, height) {
  if (image.width < width || image.height < height) return image;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    image.rgb.copy(rgb, y * width * 3, y * image.width * 3, (y * image.width + width) * 3);
  return {width, height, rgb};
}

let shots = 0;
async function screenshot(page, tag) {
  // The canvas's own rectangle, in CSS pixels: its backing store in device
  // pixels.
  // One browser takes the clip in whole CSS pixels: it is asked for the CSS
  // pixels that hold the canvas, and the picture cut to the canvas's device
  // pixels.
  const {clip, width, height} = await page.evaluate(() => {
    const c = document.querySelector('#client canvas');
    const r = c.getBoundingClientRect();
    return {clip: {x: r.left, y: r.top, width: Math.ceil(r.width), height: Math.ceil(r.height)},
            width: c.width, height: c.height};
  });
  const png = await page.screenshot({clip, type: 'png', captureBeyondViewport: false});
  const image = crop(decodePng(Buffer.from(png)), width, height);
  const file = path.join(out, `${String(++shots).padStart(3, '0')}-${tag}.ppm`);
  fs.writeFileSync(file, encodePpm(image));
  return file;
}

// The client area's top left Width by Height CSS pixels, beyond the canvas
// where the client area is larger than it, in device pixels.
async function screenshotClient(page, tag, width, height) {
  const clip = await page.evaluate(() => {
    const r = document.getElementById('client').getBoundingClientRect();
    return {x: r.left, y: r.top};
  });
  const png = await page.screenshot({clip: {...clip, width, height}, type: 'png', captureBeyondViewport: false});
  const image = crop(decodePng(Buffer.from(png)), Math.round(width * ratio), Math.round(height * ratio));
  const file = path.join(out, `${String(++shots).padStart(3, '0')}-${tag}.ppm`);
  fs.writeFileSync(file, encodePpm(image));
  return file;
}

// Takes screenshots until the check finds the picture right, for at most
// timeout ms: what a frame presents reaches the screen shortly after, and
// samples only add region colours, so a right picture shows up at once and
// stays right for a while. The last report is the failure otherwise.
async function expectPicture(page, picture, options = {}, timeout = 10000) {
  const end = Date.now() + timeout;
  let last;
  do {
    const file = await screenshot(page, picture);
    last = check(picture, [file], options);
    if (last.right) {
      fs.unlinkSync(file);
      return;
    }
    if (last.status !== 1) break;
    await sleep(200);
  } while (Date.now() < end);
  throw new TFailure(`${picture}: ${last.report.trim()}`);
}

async function clientPoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('client').getBoundingClientRect();
    return {x: b.left, y: b.top};
  });
  // A quarter into the pixel: one browser's protocol rounds the pointer's
  // position to whole CSS pixels.
  return {x: r.x + x + 0.25, y: r.y + y + 0.25};
}

async function press(page, x, y, button = 'left', count = 1) {
  const p = await clientPoint(page, x, y);
  await page.mouse.click(p.x, p.y, {button, count});
}

// A real click at the button's centre, in one call once its place is known:
// the picture after it is taken as soon as possible, before the samples
// cover much of what the click drew.
const buttonCentres = new WeakMap();
async function clickButton(page, index) {
  if (!buttonCentres.has(page))
    buttonCentres.set(page, await page.evaluate(() => [...document.querySelectorAll('#client button')].map(b => {
      const r = b.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    })));
  const centre = buttonCentres.get(page)[index];
  await page.mouse.click(centre.x, centre.y);
}

// The page opened and its first paint seen: a plain background at the
// client's size.
async function open(page, url) {
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('#client canvas');
  await expectPicture(page, 'startup', {}, 20000);
}

const cases = {};

// The samples of the timer on the background, each in its region's colour,
// in the generator's order.
cases.samples = async (page, base) => {
  await open(page, base + 'page/');
  // Beyond the canvas the client area shows the form's colour.
  const colours = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'ButtonFace';
    document.body.appendChild(probe);
    const face = getComputedStyle(probe).color;
    probe.remove();
    return [document.getElementById('client').style.backgroundColor, face];
  });
  if (colours[0] !== colours[1]) throw new TFailure(`the client area's background is ${colours[0]}, not ${colours[1]}`);
  await sleep(2500);
  await expectPicture(page, 'startup', {}, 20000);
};

// Left, middle and right presses paint the pressed points; a double click
// is a press too; the context menu does not open.
cases.presses = async (page, base) => {
  await open(page, base + 'page/');
  await press(page, 10, 10, 'left');
  await press(page, 100, 100, 'right');
  await press(page, 289, 317, 'left');
  await press(page, 546, 25, 'middle');
  await press(page, 308, 496, 'right');
  await press(page, 700, 300, 'left', 2);
  await expectPicture(page, 'presses');
  const menus = await page.evaluate(() => document.querySelectorAll('dialog').length);
  if (menus !== 0) throw new TFailure('a dialog opened on a press');
};

cases['old-variant'] = async (page, base) => {
  await open(page, base + 'page/');
  await clickButton(page, 0);
  await expectPicture(page, 'old-variant');
};

cases['new-variant'] = async (page, base) => {
  await open(page, base + 'page/');
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant');
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant-again');
};

cases['old-after-new'] = async (page, base) => {
  await open(page, base + 'page/');
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant');
  await clickButton(page, 0);
  await expectPicture(page, 'old-after-new');
};

// Tab and Shift+Tab move the focus between the buttons by their tab order,
// Space clicks the focused one when it comes up, Return at once; the
// browser's own focus moves and clicks do not happen.
cases.keyboard = async (page, base) => {
  await open(page, base + 'page/');
  const focused = () => page.evaluate(() => {
    const all = [...document.querySelectorAll('#client button')];
    return all.indexOf(document.activeElement);
  });
  if (await focused() !== 0) throw new TFailure(`the first button has not the focus at start (${await focused()})`);
  const cues = () => page.evaluate(() => document.getElementById('client').classList.contains('qf-cues'));
  if (await cues()) throw new TFailure('the focus mark shows before the keyboard was used');
  await page.keyboard.press('Tab');
  await sleep(100);
  if (await focused() !== 1) throw new TFailure('Tab did not take the focus to the second button');
  if (!(await cues())) throw new TFailure('no focus mark once Tab moved the focus');
  await page.keyboard.press('Tab');
  await sleep(100);
  if (await focused() !== 0) throw new TFailure('Tab did not wrap round to the first button');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await sleep(100);
  if (await focused() !== 1) throw new TFailure('Shift+Tab did not take the focus back to the second button');
  // A key the layer has no rule for does nothing.
  await page.keyboard.press('a');
  await sleep(100);
  if (await focused() !== 1) throw new TFailure(`a letter moved the focus (${await focused()})`);
  // The page losing the keyboard focus is the window made inactive: a button
  // held down by Space comes up without a click, and the focus comes back to
  // it with the page's.
  const down = () => page.evaluate(() => document.querySelectorAll('#client button')[1].classList.contains('qf-down'));
  await page.keyboard.down(' ');
  await sleep(100);
  if (!(await down())) throw new TFailure('Space did not hold the button down');
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  await sleep(100);
  if (await down()) throw new TFailure('the button stayed down once the page lost the focus');
  await page.keyboard.up(' ');
  await sleep(300);
  await expectPicture(page, 'startup');
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  await sleep(100);
  if (await focused() !== 1) throw new TFailure('the focus did not come back to the second button');
  await page.keyboard.down(' ');
  await sleep(150);
  await expectPicture(page, 'startup');
  await page.keyboard.up(' ');
  await expectPicture(page, 'new-variant');
  await page.keyboard.press('Tab');
  await sleep(100);
  await page.keyboard.press('Enter');
  await expectPicture(page, 'old-after-new');
};

// A press on the page beside the client area leaves the keyboard focus on
// the button that has it, the one Space presses.
cases['page-press'] = async (page, base) => {
  await open(page, base + 'page/');
  await page.mouse.click(1000, 700);
  await page.mouse.click(1000, 700, {button: 'right'});
  await sleep(100);
  const focused = await page.evaluate(() => [...document.querySelectorAll('#client button')].indexOf(document.activeElement));
  if (focused !== 0) throw new TFailure(`a press beside the client area took the focus off the first button (${focused})`);
  await page.keyboard.press(' ');
  await expectPicture(page, 'old-variant');
};

// A size in the address: the client area is given it after the window
// opened, as a window made larger; the new strips are erased, and the new
// variant lays the regions out anew for it.
cases['address-size'] = async (page, base) => {
  await page.goto(base + 'page/?size=984x661', {waitUntil: 'load'});
  await page.waitForSelector('#client canvas');
  await expectPicture(page, 'resized', {size: '984x661'}, 20000);
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant-resized', {size: '984x661'});
};

// A client area smaller than its picture and its buttons shows nothing of
// them beyond its edges, as a window clips what it holds: at the start, and
// after «Новый вариант» and «Старый вариант» are pressed with the keyboard.
cases['address-small'] = async (page, base) => {
  for (const [w, h] of [[10, 10], [100, 50], [600, 80]]) {
    await page.goto(base + `page/?size=${w}x${h}`, {waitUntil: 'load'});
    await page.waitForSelector('#client canvas');
    await page.waitForFunction(() => document.getElementById('client').clientWidth > 0);
    for (const step of ['start', 'new', 'old']) {
      if (step !== 'start') {
        // The focus moves from one button to the other, and Space presses it.
        await page.keyboard.press('Tab');
        await page.keyboard.press(' ');
      }
      await sleep(300);
      const png = await page.screenshot({clip: {x: 0, y: 0, width: 900, height: 700}, type: 'png',
                                         captureBeyondViewport: false});
      const file = path.join(out, `${String(++shots).padStart(3, '0')}-clipped-${w}x${h}-${step}.ppm`);
      fs.writeFileSync(file, encodePpm(decodePng(Buffer.from(png))));
      const verdict = check('clipped', [file], {size: `${w}x${h}`});
      if (!verdict.right) throw new TFailure(`?size=${w}x${h}, ${step}: ${verdict.report.trim()}`);
      fs.unlinkSync(file);
    }
  }
};

// What is not a size in the address is left alone: the page opens at its
// own size.
cases['address-not-a-size'] = async (page, base) => {
  for (const query of ['size=0x0', 'size=-300x200', 'size=abcxdef', 'size=984x', 'size=984x661px',
                       'size=984x-661', 'size=1e3x700', 'nosize=984x661']) {
    await page.goto(base + 'page/?' + query, {waitUntil: 'load'});
    await page.waitForSelector('#client canvas');
    await expectPicture(page, 'startup', {}, 20000);
    const size = await page.evaluate(() => [document.getElementById('client').clientWidth,
                                            document.getElementById('client').clientHeight]);
    if (size[0] !== 854 || size[1] !== 601) throw new TFailure(`?${query} made the client area ${size.join('x')}`);
  }
};

// A size larger than the browser can draw a canvas for is held to the
// largest it can, as a window to the largest its window system allows; one
// whose memory the program cannot get is refused as on the desktop: the
// layer's box says so, the window keeps its size, and beyond it the client
// area shows the window colour; the program goes on.
// The client area's size, its canvas's backing store and the boxes open.
const clientState = page => page.evaluate(() => {
  const c = document.querySelector('#client canvas'), e = document.getElementById('client');
  return {client: e ? [e.clientWidth, e.clientHeight] : [], canvas: c ? [c.width, c.height] : [],
          boxes: [...document.querySelectorAll('dialog[open] .qf-box-text')].map(d => d.textContent)};
});
async function waitState(page, what, test, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const now = await clientState(page);
    if (test(now)) return now;
    if (Date.now() > end) throw new TFailure(`${what} (${JSON.stringify(now)})`);
    await sleep(100);
  }
}

cases['address-too-large'] = async (page, base) => {
  // Larger than any canvas: held to 16,384 by 16,384, whose memory the
  // program cannot get: the layer's box, the old size kept. (A page that
  // makes the memory for such sizes takes its time to load on a busy
  // machine: only its document is waited for.)
  await page.goto(base + 'page/?size=100000x100000', {waitUntil: 'domcontentloaded', timeout: 90000});
  await page.waitForSelector('#client canvas');
  const refused = await waitState(page, 'no box for a size the program cannot hold', s => s.boxes.length === 1);
  if (refused.boxes[0] !== 'std::bad_alloc' || refused.client[0] !== 16384 || refused.client[1] !== 16384 ||
      refused.canvas[0] !== 854 || refused.canvas[1] !== 601)
    throw new TFailure(`the refused size: ${JSON.stringify(refused)}`);
  // The samples go on while the box waits.
  const a = await screenshot(page, 'refused-a');
  await sleep(1000);
  let verdict = check('ticks-go-on', [a, await screenshot(page, 'refused-b')]);
  if (!verdict.right) throw new TFailure(`while the box waits: ${verdict.report.trim()}`);
  await page.click('dialog[open] .qf-box-ok');
  await waitState(page, 'the box did not close', s => s.boxes.length === 0);
  // Beyond the canvas the client area shows the window colour, not stale
  // pixels or the page behind.
  await sleep(200);
  const beyond = await screenshotClient(page, 'refused-beyond', 984, 661);
  verdict = check('resized', [beyond], {size: '984x661'});
  if (!verdict.right) throw new TFailure(`beyond the refused size: ${verdict.report.trim()}`);
  // The program goes on at its old size: «Новый вариант» lays the regions
  // out for it.
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant');
  const after = await clientState(page);
  if (after.boxes.length !== 0 || after.canvas[0] !== 854 || after.canvas[1] !== 601)
    throw new TFailure(`after the refused size: ${JSON.stringify(after)}`);
  // Longer than any canvas a browser draws: the longest it can. (Last: at a
  // width far beyond the regions the samples fall behind, and the page is
  // slow to leave.)
  await page.goto(base + 'page/?size=99999999999999999999x300', {waitUntil: 'domcontentloaded', timeout: 90000});
  await page.waitForSelector('#client canvas');
  await waitState(page, 'a very wide size was not held to 32,767 pixels',
                  s => s.client[0] === 32767 && s.client[1] === 300 && s.canvas[0] === 32767 && s.canvas[1] === 300, 60000);
};

// The fault page, whose memory ends at 512 MB, at ratio 2: a size whose
// canvas it can hold but not the device picture of (four times as large) is
// refused by the backend's own work, before the size reaches the canvas: the
// layer's box, the old size kept, and the program goes on presenting at it.
cases['device-picture-refused'] = async (page, base) => {
  await page.goto(base + 'faults/?size=6000x6000', {waitUntil: 'domcontentloaded', timeout: 90000});
  await page.waitForSelector('#client canvas');
  const refused = await waitState(page, 'no box for a device picture the page cannot hold', s => s.boxes.length > 0);
  if (JSON.stringify(refused.boxes) !== '["std::bad_alloc"]' || refused.client.join('x') !== '6000x6000')
    throw new TFailure(`the refused size: ${JSON.stringify(refused)}`);
  const a = await screenshot(page, 'refused-a');
  await sleep(1000);
  const verdict = check('ticks-go-on', [a, await screenshot(page, 'refused-b')]);
  if (!verdict.right) throw new TFailure(`while the box waits: ${verdict.report.trim()}`);
  await page.click('dialog[open] .qf-box-ok');
  await waitState(page, 'the box did not close', s => s.boxes.length === 0);
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant');
  const after = await clientState(page);
  if (after.boxes.length !== 0 || after.canvas.join('x') !== '1708x1202')
    throw new TFailure(`after the refused size: ${JSON.stringify(after)}`);
};

// The fault page at 3000 by 3000 zoomed to ratio 4: the device picture of
// that ratio is more than its memory holds. It is reported once, in the
// layer's box, not again every frame; zoomed back, the window presents again.
cases['zoom-refused'] = async (page, base) => {
  await page.goto(base + 'faults/?size=3000x3000', {waitUntil: 'domcontentloaded', timeout: 90000});
  await page.waitForSelector('#client canvas');
  await waitState(page, 'the fault page did not take 3000 by 3000', s => s.canvas.join('x') === '3000x3000');
  // Headless Chromium tells the page of its new ratio once it draws a
  // frame for the screen, as for a screenshot.
  const zoom = async (to, what, test) => {
    await page.setViewport({width: 1200, height: 800, deviceScaleFactor: to});
    const end = Date.now() + 20000;
    for (;;) {
      await page.screenshot({clip: {x: 0, y: 0, width: 10, height: 10}});
      const now = await clientState(page);
      if (test(now)) return;
      if (Date.now() > end) throw new TFailure(`${what} (${JSON.stringify(now)})`);
      await sleep(200);
    }
  };
  await zoom(4, 'no box for a ratio whose picture the page cannot hold', s => s.boxes.length > 0);
  await sleep(2000);
  const refused = await clientState(page);
  if (JSON.stringify(refused.boxes) !== '["std::bad_alloc"]')
    throw new TFailure(`a ratio refused: ${JSON.stringify(refused)}`);
  await page.click('dialog[open] .qf-box-ok');
  await sleep(2000);
  const answered = await clientState(page);
  if (answered.boxes.length !== 0) throw new TFailure(`the refusal was reported again: ${JSON.stringify(answered)}`);
  await zoom(1, 'zoomed back, a box', s => s.boxes.length === 0);
  const a = await screenshotClient(page, 'back-a', 854, 601);
  await sleep(1000);
  const verdict = check('ticks-go-on', [a, await screenshotClient(page, 'back-b', 854, 601)]);
  if (!verdict.right) throw new TFailure(`zoomed back: ${verdict.report.trim()}`);
};

// The handle at the client area's corner, dragged: the same.
cases.resize = async (page, base) => {
  await open(page, base + 'page/');
  const grip = await page.$('#client .qf-grip');
  const box = await grip.boundingBox();
  await page.mouse.move(box.x + 6, box.y + 6);
  await page.mouse.down();
  await page.mouse.move(box.x + 6 + 130, box.y + 6 + 60, {steps: 5});
  await page.mouse.up();
  await expectPicture(page, 'resized', {size: '984x661'});
  await clickButton(page, 1);
  await expectPicture(page, 'new-variant-resized', {size: '984x661'});
};

// A hidden tab is a minimised window: shown again, the client area is
// erased, and the samples go on from where the wall time has taken them.
cases.hidden = async (page, base, browser) => {
  await open(page, base + 'page/');
  await sleep(500);
  const shown = await screenshot(page, 'before-hiding');
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  if (hidden !== 'hidden') throw new TFailure(`the page is ${hidden} behind another tab`);
  const before = shown;
  await sleep(3000);
  await page.bringToFront();
  await other.close();
  await sleep(200);
  const since = await page.evaluate(() => performance.now());
  const after = await screenshot(page, 'restored');
  const verdict = check('restored', [before, after], {'since-ms': Math.round(since)});
  if (!verdict.right) throw new TFailure(`restored: ${verdict.report.trim()}`);
};

// The fault build: a right press raises, a middle press shows a box from its
// handler and raises once that is closed. While a box waits the samples go
// on; the page takes no other input; OK continues the handler.
cases['message-box'] = async (page, base) => {
  await open(page, base + 'faults/?fault=press');
  const boxes = () => page.evaluate(() => [...document.querySelectorAll('dialog[open]')].map(
      d => [d.querySelector('.qf-box-caption').textContent, d.querySelector('.qf-box-text').textContent]));
  const waitBox = async text => {
    const end = Date.now() + 5000;
    for (;;) {
      const open = await boxes();
      if (open.length === 1 && open[0][1] === text) {
        if (open[0][0] !== 'quadfill') throw new TFailure(`the box's caption is ${open[0][0]}`);
        return;
      }
      if (Date.now() > end) throw new TFailure(`no box saying "${text}" (${JSON.stringify(open)})`);
      await sleep(50);
    }
  };
  // While a box raised by a handler's exception waits, the samples go on; a
  // press on the page meanwhile does nothing.
  const ticksGoOn = async tag => {
    const a = await screenshot(page, `${tag}-a`);
    await press(page, 100, 100, 'left');
    await sleep(1000);
    const b = await screenshot(page, `${tag}-b`);
    const verdict = check('ticks-go-on', [a, b]);
    if (!verdict.right) throw new TFailure(`${tag}: ${verdict.report.trim()}`);
  };
  const waitNoBox = async () => {
    const end = Date.now() + 5000;
    while ((await boxes()).length > 0)
      if (Date.now() > end) throw new TFailure('the box did not close'); else await sleep(50);
  };
  for (const round of [1, 2]) {
    // The box from inside the handler: OK lets the handler go on, and it
    // raises.
    await press(page, 400, 300, 'middle');
    await waitBox('A middle press raised this first');
    await page.click('dialog[open] .qf-box-ok');
    await waitBox('A middle press raised this after its first box');
    await ticksGoOn(`middle-${round}`);
    await page.keyboard.press('Enter');
    await waitNoBox();
    await press(page, 100, 100, 'right');
    await waitBox('A right press raised this');
    await ticksGoOn(`right-${round}`);
    await page.click('dialog[open] .qf-box-ok');
    await waitNoBox();
  }
  await sleep(300);
  await expectPicture(page, 'startup');
};

// A message box takes the activation from the window while it is open, as
// on the desktop: a button held down by Space comes up without a click when
// the box opens, the keys go to the box, and once the last box is closed the
// focus is back on the button that had it, the keys the window's again.
cases['box-activation'] = async (page, base) => {
  await open(page, base + 'faults/?fault=press');
  const state = () => page.evaluate(() => {
    const buttons = [...document.querySelectorAll('#client button')];
    return {focused: buttons.indexOf(document.activeElement), down: buttons.map(b => b.classList.contains('qf-down')),
            boxes: [...document.querySelectorAll('dialog[open] .qf-box-text')].map(e => e.textContent)};
  });
  const waitFor = async (what, test) => {
    const end = Date.now() + 5000;
    for (;;) {
      const now = await state();
      if (test(now)) return now;
      if (Date.now() > end) throw new TFailure(`${what} (${JSON.stringify(now)})`);
      await sleep(50);
    }
  };
  await page.keyboard.press('Tab');
  await waitFor('Tab did not take the focus to the second button', s => s.focused === 1);
  await page.keyboard.down(' ');
  await waitFor('Space did not hold the second button down', s => s.down[1]);
  // The middle press's handler shows a box while Space is still held.
  await press(page, 400, 300, 'middle');
  await waitFor('the box from the handler did not open with the button up',
                s => s.boxes.length === 1 && s.boxes[0] === 'A middle press raised this first' && !s.down[1]);
  await page.keyboard.up(' ');
  // Keys while the box is open are the box's: Tab moves no focus of the
  // window's, Escape answers the box.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Escape');
  await waitFor('the handler did not go on to its second box',
                s => s.boxes.length === 1 && s.boxes[0] === 'A middle press raised this after its first box');
  await page.click('dialog[open] .qf-box-ok');
  const after = await waitFor('the boxes did not close', s => s.boxes.length === 0);
  if (after.focused !== 1 || after.down[1])
    throw new TFailure(`after the box the focus is on button ${after.focused}, down ${JSON.stringify(after.down)}`);
  // Space came up while the box had the keys: no click.
  await sleep(300);
  await expectPicture(page, 'startup');
  // The window has the keys again: Space clicks the second button.
  await page.keyboard.down(' ');
  await waitFor('Space did not hold the second button down after the box', s => s.down[1]);
  await page.keyboard.up(' ');
  await expectPicture(page, 'new-variant');
};

// The tick rate, from the samples the picture shows two seconds apart.
cases['tick-rate'] = async (page, base) => {
  await open(page, base + 'page/');
  await sleep(1000);
  const t0 = await page.evaluate(() => performance.now());
  const a = await screenshot(page, 'rate-a');
  await sleep(2000);
  const t1 = await page.evaluate(() => performance.now());
  const b = await screenshot(page, 'rate-b');
  const verdict = check('tick-rate', [a, b], {'apart-ms': Math.round(t1 - t0)});
  console.log(verdict.report.trim());
  if (!verdict.right) throw new TFailure(verdict.report.trim());
};

// The page zoomed, as a new device pixel ratio: repainted whole at the new
// ratio, crisp.
cases.zoom = async (page, base) => {
  await open(page, base + 'page/');
  await page.setViewport({width: 1200, height: 800, deviceScaleFactor: 2});
  await sleep(300);
  await expectPicture(page, 'startup', {ratio: 2});
};

// Opened from the file system, as the unpacked zip is: the same start.
cases['from-file'] = async page => {
  await page.goto('file://' + path.resolve(args.page) + '/index.html', {waitUntil: 'load'});
  await page.waitForSelector('#client canvas');
  await expectPicture(page, 'startup', {}, 20000);
};

// Where the page cannot run it says so in one line of the program's own:
// with scripts blocked, and in a browser without WebAssembly.
cases['cannot-run'] = async (page, base) => {
  const line = () => page.evaluate(() => [...document.querySelectorAll('.qf-message')]
      .filter(e => e.offsetParent !== null).map(e => e.textContent));
  await page.setJavaScriptEnabled(false);
  await page.goto(base + 'page/', {waitUntil: 'load'});
  await page.setJavaScriptEnabled(true);
  const blocked = await line();
  if (JSON.stringify(blocked) !== JSON.stringify(['quadfill: scripts are blocked on this page: no window can be shown']))
    throw new TFailure(`with scripts blocked the page shows ${JSON.stringify(blocked)}`);
  const other = await page.browser().newPage();
  await other.evaluateOnNewDocument(() => { delete window.WebAssembly; });
  await other.goto(base + 'page/', {waitUntil: 'load'});
  await sleep(300);
  const shown = await other.evaluate(() => [[...document.querySelectorAll('.qf-message')].map(e => e.textContent),
                                           !!document.querySelector('#client')]);
  if (JSON.stringify(shown) !== JSON.stringify([['quadfill: this browser runs no WebAssembly: no window can be shown'], false]))
    throw new TFailure(`without WebAssembly the page shows ${JSON.stringify(shown)}`);
};

async function main() {
  const run = cases[args.case];
  if (!run) throw new Error(`no case ${args.case}; cases: ${Object.keys(cases).join(', ')}`);
  const executable = findBrowser();
  if (!executable) {
    console.log(`${browserName} is not installed`);
    process.exit(77);
  }
  const server = await serve({page: path.resolve(args.page), faults: path.resolve(args.faults || args.page)});
  const base = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadfill-browser-'));
  const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  // --screen-ratio 1: Chromium is given the ratio as its screen's, as a
  // HiDPI screen or a page zoom gives it (a ratio emulated through the
  // protocol lays the page out in CSS pixels and rounds its boxes' edges
  // there, where a real screen's puts them on device pixels).
  const screenRatio = browserName !== 'firefox' && args['screen-ratio'] === '1';
  if (screenRatio) flags.push(`--force-device-scale-factor=${ratio}`, '--window-size=1200,800');
  const browser = await puppeteer.launch(browserName === 'firefox'
      ? {browser: 'firefox', executablePath: executable, headless: true, userDataDir: profile}
      : {executablePath: executable, headless: true, args: flags, ignoreDefaultArgs: ['--headless=new'],
         userDataDir: profile, defaultViewport: screenRatio ? null : undefined});
  let status = 0;
  try {
    const page = await browser.newPage();
    page.on('pageerror', e => console.log(`page error: ${e.message}`));
    page.on('console', m => console.log(`page console: ${m.text()}`));
    if (!screenRatio) await page.setViewport({width: 1200, height: 800, deviceScaleFactor: ratio});
    await run(page, base, browser);
    console.log(`${args.case}: right`);
  } catch (e) {
    if (!(e instanceof TFailure)) throw e;
    console.log(`${args.case}: ${e.message}`);
    status = 1;
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  process.exit(status);
}

main().catch(e => {
  console.log(e.stack || String(e));
  process.exit(2);
});
