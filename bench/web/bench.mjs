// The browser benchmark (tools/bench --web): the program's page beside the
// bare page (bare.html) in headless Chromium, at 854 by 601 and at 3824 by
// 2121 CSS pixels at ratio 1, and at the small client areas of 100 by 50 and
// 10 by 10 whose layouts fold and collapse the regions, each run in a browser
// of its own, the runs interleaved; and beside them the floor (floor.html), a
// page that puts a single pixel a frame and nothing else, the least any page
// pays whose canvas changes every frame. Over each measured stretch the CPU
// time of the browser's renderer and GPU processes is read from /proc, the
// ticks from the pages' console lines ("quadfill-ticks COUNT NANOSECONDS") and
// the display frames from the page's animation frames. Also the sizes of what
// the page loads, and its start: from navigation to the first samples put
// into its canvas. With --before, the probe page of another build is run in
// the same rounds beside it. Prints Markdown.
//
//   node bench.mjs --page DIR --probe DIR --bare FILE [--floor FILE] [--before DIR] [--reps N]
//                  [--seconds N]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const reps = +(args.reps || 3), seconds = +(args.seconds || 6), warmup = 2;
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const ticksPerSecond = Number(os.constants.CLK_TCK || 100) || 100;

function serve(roots) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const [, root, ...rest] = url.pathname.split('/');
    const base = roots[root];
    const file = base && path.join(base, rest.join('/') || 'index.html');
    if (!file || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': file.endsWith('.js') ? 'text/javascript' : 'text/html; charset=utf-8'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Every process below Root: its type (renderer, gpu-process, ...) and CPU
// time in seconds.
function processesBelow(root) {
  const parent = new Map(), info = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'latin1');
      const type = /--type=([a-z-]+)/.exec(cmdline);
      parent.set(+name, +fields[1]);
      info.set(+name, {type: type ? type[1] : 'browser', cpu: (+fields[11] + +fields[12]) / ticksPerSecond});
    } catch {}
  }
  const below = [];
  for (const pid of info.keys()) {
    for (let p = pid; p && p !== 1; p = parent.get(p))
      if (p === root) {
        below.push({pid, ...info.get(pid)});
        break;
      }
  }
  return below;
}

function cpuOf(root, types) {
  let total = 0;
  for (const p of processesBelow(root)) if (types.includes(p.type)) total += p.cpu;
  return total;
}

async function launch(width, height) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quadfill-bench-'));
  const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: args.browser || 'chromium', headless: true, args: flags,
                                          ignoreDefaultArgs: ['--headless=new'], userDataDir: profile,
                                          defaultViewport: {width: width + 40, height: height + 40, deviceScaleFactor: 1}});
  return {browser, profile};
}

// One measured run of a page at a size: CPU seconds a second of the renderer
// and GPU processes, and ticks a second. (The program's probe page presses
// «Новый вариант» itself at the new size.)
async function measure(url, width, height) {
  const {browser, profile} = await launch(width, height);
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.quadfillFrames = 0;
      const count = () => {
        ++window.quadfillFrames;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    const ticks = [];
    page.on('console', m => {
      const t = /^quadfill-ticks (\d+) (\d+)/.exec(m.text());
      if (t) ticks.push([+t[1], +t[2] / 1e9]);
    });
    await page.goto(url, {waitUntil: 'load'});
    await sleep(warmup * 1000);
    const root = browser.process().pid;
    const frames0 = await page.evaluate(() => window.quadfillFrames);
    const cpu0 = cpuOf(root, ['renderer', 'gpu-process']), t0 = performance.now(), n0 = ticks.length;
    await sleep(seconds * 1000);
    const cpu1 = cpuOf(root, ['renderer', 'gpu-process']), t1 = performance.now();
    const frames1 = await page.evaluate(() => window.quadfillFrames);
    const seen = ticks.slice(n0 > 0 ? n0 - 1 : 0);
    const rate = seen.length >= 2
        ? (seen[seen.length - 1][0] - seen[0][0]) / (seen[seen.length - 1][1] - seen[0][1]) : 0;
    return {cpu: (cpu1 - cpu0) / ((t1 - t0) / 1000), rate, frames: (frames1 - frames0) / ((t1 - t0) / 1000)};
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

// From navigation to the first put into the page's canvas (the first frame,
// which holds the first samples) and to the display frame after it.
async function start(url) {
  const {browser, profile} = await launch(854, 601);
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function(...a) {
        if (!window.quadfillFirstPut) {
          window.quadfillFirstPut = performance.now();
          requestAnimationFrame(t => { window.quadfillShown = t; });
        }
        return put.apply(this, a);
      };
    });
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForFunction(() => window.quadfillShown, {timeout: 10000});
    return await page.evaluate(() => [window.quadfillFirstPut, window.quadfillShown]);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const roots = {page: path.resolve(args.page), probe: path.resolve(args.probe), bare: path.dirname(path.resolve(args.bare))};
if (args.before) roots.before = path.resolve(args.before);
const server = await serve(roots);
const base = `http://127.0.0.1:${server.address().port}/`;
const lines = [];
lines.push('## The page\'s files', '', '| File | Bytes | gzip -9 |', '|---|---:|---:|');
let total = 0;
for (const name of fs.readdirSync(args.page).sort()) {
  const bytes = fs.readFileSync(path.join(args.page, name));
  const gz = zlib.gzipSync(bytes, {level: 9}).length;
  total += gz;
  lines.push(`| ${name} | ${bytes.length} | ${gz} |`);
}
lines.push(`| all | | ${total} |`, '');

const starts = [];
for (let i = 0; i < reps; ++i) starts.push(await start(base + 'page/'));
lines.push(`Start, median of ${reps}: the first samples put ${median(starts.map(s => s[0])).toFixed(0)} ms after navigation, ` +
           `the display frame after them at ${median(starts.map(s => s[1])).toFixed(0)} ms.`, '');

lines.push('## CPU of the renderer and GPU processes', '',
           `Medians of ${reps} runs of ${seconds} s after ${warmup} s, CPU seconds a second; ticks and ` +
           'display frames a second.' + (args.before ? ` Before: ${args.before}.` : ''), '',
           '| Size | page CPU | bare CPU | ratio | page ticks/s | bare ticks/s | page frames/s |' +
           (args.floor ? ' floor CPU | floor ratio |' : '') +
           (args.before ? ' before CPU | before ticks/s | before frames/s |' : ''),
           '|---|---:|---:|---:|---:|---:|---:|' + (args.floor ? '---:|---:|' : '') +
           (args.before ? '---:|---:|---:|' : ''));
for (const [w, h] of [[854, 601], [3824, 2121], [100, 50], [10, 10]]) {
  const page = [], bare = [], floor = [], before = [];
  for (let i = 0; i < reps; ++i) {
    page.push(await measure(`${base}probe/?size=${w}x${h}`, w, h));
    bare.push(await measure(`${base}bare/${path.basename(args.bare)}?size=${w}x${h}`, w, h));
    if (args.floor) floor.push(await measure(`${base}bare/${path.basename(args.floor)}?size=${w}x${h}`, w, h));
    if (args.before) before.push(await measure(`${base}before/?size=${w}x${h}`, w, h));
  }
  const pc = median(page.map(r => r.cpu)), bc = median(bare.map(r => r.cpu));
  const fc = args.floor ? median(floor.map(r => r.cpu)) : 0;
  let line = `| ${w}×${h} | ${pc.toFixed(3)} | ${bc.toFixed(3)} | ${(pc / bc).toFixed(2)} | ` +
             `${median(page.map(r => r.rate)).toFixed(0)} | ${median(bare.map(r => r.rate)).toFixed(0)} | ` +
             `${median(page.map(r => r.frames)).toFixed(0)} |`;
  if (args.floor) line += ` ${fc.toFixed(3)} | ${(fc / bc).toFixed(2)} |`;
  if (args.before)
    line += ` ${median(before.map(r => r.cpu)).toFixed(3)} | ${median(before.map(r => r.rate)).toFixed(0)} | ` +
            `${median(before.map(r => r.frames)).toFixed(0)} |`;
  lines.push(line);
}
server.close();
console.log(lines.join('\n'));
