// Frames per second of the page in headless Chromium (WebGL in software on a
// machine without a GPU): the page served, the show launched at each size as a
// viewer launches it, and the pictures rendered over a stretch of each scene's
// time counted, with the desktop's figure for the same stretch beside it when
// given. Also the transfer size of the page, code and content as the server
// sends them (gzip for the code).
//
// usage: node bench/web_fps.mjs SITE [SIZES] [SECONDS] [WEBGL] [SMOOTH]
// SIZES defaults to 640x480,800x600; SECONDS (per size) to 60; WEBGL is
// swiftshader (Chromium's own software WebGL, what a browser without a GPU
// uses; the default) or mesa (ANGLE on the machine's Mesa llvmpipe, the
// desktop's rasteriser); SMOOTH is off, on or off,on (the default: each size
// with the start screen's "Smooth motion" off, then on, side by side; the
// headless browser calls the page 60 times a second).
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(resolve('tests/web') + '/');
const { chromium } = require('playwright-core');

const site = resolve(process.argv[2] || 'build/web');
const sizes = (process.argv[3] || '640x480,800x600').split(',');
const seconds = Number(process.argv[4] || 60);
const webgl = process.argv[5] || 'swiftshader';
const smoothModes = (process.argv[6] || 'off,on').split(',');
const webglFlags = webgl === 'mesa' ? ['--ignore-gpu-blocklist', '--use-angle=gl-egl']
  : ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];

// Transfer size.
const compressible = /\.(html|js|css|wasm|bmp)$/;
let code = 0, content = 0;
for (const name of readdirSync(site)) {
  const path = join(site, name);
  if (!statSync(path).isFile()) continue;
  const bytes = readFileSync(path);
  const sent = compressible.test(name) ? gzipSync(bytes).length : bytes.length;
  if (/\.(js|wasm|html|css)$/.test(name)) code += sent; else content += sent;
  console.log(`transfer ${name}: ${bytes.length} bytes, sent ${sent}`);
}
console.log(`transfer: code ${code} bytes, content ${content} bytes, in all ${code + content}`);

const server = spawn(process.execPath, [resolve('scripts/web-serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((ok) => server.stdout.once('data', (d) => ok(/at (http:\S+)/.exec(String(d))[1])));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', ...webglFlags, '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  for (const size of sizes) for (const smooth of smoothModes) {
    const [w, h] = size.split('x').map(Number);
    const context = await browser.newContext({ viewport: { width: Math.max(1024, w + 40), height: Math.max(768, h + 40) } });
    const page = await context.newPage();
    await page.goto(base + 'index.html');
    await page.waitForFunction(() => document.body.dataset.state === 'ready', null, { timeout: 120000 });
    await page.click(`#sizes input[value="${size}"]`);
    await page.evaluate((on) => { document.getElementById('smooth').checked = on; }, smooth === 'on');
    await page.click('#launch');
    await page.waitForFunction(() => document.body.dataset.state === 'showing');
    // Past the loading caption, then the stretch measured.
    await page.waitForTimeout(4000);
    const a = await page.evaluate(() => [Module._ombrixalRenders(), Module._ombrixalTestFrame(), performance.now()]);
    await page.waitForTimeout(seconds * 1000);
    const b = await page.evaluate(() => [Module._ombrixalRenders(), Module._ombrixalTestFrame(), performance.now()]);
    const span = (b[2] - a[2]) / 1000;
    const renders = b[0] - a[0], frames = b[1] - a[1];
    // Without smoothing a picture per update is the most; with it, one per
    // frame callback, and what is missing of the callbacks' rate is dropped.
    const wanted = smooth === 'on' ? span * 60 : frames;
    console.log(`page ${size} (${webgl}, smooth motion ${smooth}): ${(renders / span).toFixed(1)} pictures per second ` +
      `over ${span.toFixed(1)} s (${renders} pictures, ${frames} updates, ` +
      `${(100 * Math.max(0, 1 - renders / Math.max(1, wanted))).toFixed(1)} % ${smooth === 'on' ? 'of 60 a second dropped' : 'skipped'})`);
    await context.close();
  }
} finally {
  await browser.close();
  server.kill();
}
