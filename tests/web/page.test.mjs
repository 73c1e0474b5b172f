// The page in a real Chromium, driven as a viewer drives it: the start
// screen, the launch button by mouse and by keyboard, Escape, the pictures
// after chosen frames against the desktop's ES renderer, the sound against
// the desktop's offline render, and content that is missing or damaged.
//
// Run by scripts/run-web-tests.sh, which makes the reference pictures and
// sound and the served folder; the environment says where they are.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const site = process.env.OMBRIXAL_WEB_SITE;
const native = process.env.OMBRIXAL_WEB_NATIVE;
const frames = (process.env.OMBRIXAL_WEB_FRAMES || '').split(/\s+/).filter(Boolean).map(Number);
const [width, height] = (process.env.OMBRIXAL_WEB_SIZE || '320x240').split('x').map(Number);

let server, base, browser;

function webglFlags() {
  const which = process.env.OMBRIXAL_WEB_GL || 'mesa';
  if (which === 'mesa') return ['--ignore-gpu-blocklist', '--use-angle=gl-egl'];
  if (which === 'swiftshader') return ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
  throw new Error(`OMBRIXAL_WEB_GL is mesa or swiftshader, not ${which}`);
}

before(async () => {
  server = spawn(process.execPath, [process.env.OMBRIXAL_WEB_SERVER, site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  base = await new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => {
      const m = /at (http:\S+)/.exec(String(d));
      m ? resolve(m[1]) : reject(new Error('server said: ' + d));
    });
    server.once('exit', (code) => reject(new Error('server ended: ' + code)));
  });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // WebGL in software, either of the two a browser without a usable GPU
    // has (OMBRIXAL_WEB_GL): ANGLE on the machine's own GL (Mesa's llvmpipe,
    // the rasteriser of the desktop's reference pictures; the default) or
    // Chromium's own (SwiftShader), an independent rasteriser; no network
    // beyond 127.0.0.1.
    args: ['--no-sandbox', ...webglFlags(), '--disable-quic',
      '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
});

// A fresh page (and profile) with its console errors and uncaught exceptions collected.
async function open(query = '') {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + 'index.html' + query);
  return { page, context, errors };
}

const waitState = (page, s, timeout = 60000) =>
  page.waitForFunction((want) => document.body.dataset.state === want, s, { timeout });

// The start screen's 320x240, and Launch, by mouse.
async function launch(page) {
  await waitState(page, 'ready');
  await page.click('#sizes input[value="320x240"]');
  await page.click('#launch');
  await waitState(page, 'showing');
}

// The picture of frame n (RGBA, bottom row first), null when the show ended
// first; through base64, as a plain array is slow to pass. With a fraction,
// the picture that far into the period of frame n's update (smooth motion).
async function pictureAt(page, n, fraction) {
  const got = await page.evaluate(({ n, fraction, size }) => {
    const drawn = fraction === undefined ? Module._ombrixalTestAdvance(n) : Module._ombrixalTestAdvanceAt(n, fraction);
    if (!drawn) return null;
    const p = Module._ombrixalTestPixels();
    const bytes = Module.HEAPU8.subarray(p, p + size);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { frame: Module._ombrixalTestFrame(), pixels: btoa(text) };
  }, { n, fraction, size: width * height * 4 });
  return got && { frame: got.frame, pixels: Buffer.from(got.pixels, 'base64') };
}

// What the sound output played from its start, once `seconds` of it have
// played; asked for only then, since the page's thread feeds the sound and
// must not be kept busy meanwhile.
async function recordedSound(page, seconds) {
  await page.waitForFunction((frames) => Module.ombrixalAudio.playedFrames >= frames, seconds * 48000,
    { timeout: 60000, polling: 250 });
  const rec = await page.evaluate(async () => {
    const r = await Module.ombrixalAudio.recording();
    const bytes = new Uint8Array(r.samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { frames: r.frames, rate: r.rate, underruns: r.underruns, samples: btoa(text) };
  });
  const raw = Buffer.from(rec.samples, 'base64');
  rec.samples = new Float32Array(raw.buffer.slice(raw.byteOffset, raw.byteOffset + raw.length));
  return rec;
}

test('the start screen: picture, caption, the sizes that fit, reachable by keyboard; Escape returns to it', async () => {
  const { page, context, errors } = await open();
  await waitState(page, 'ready');
  assert.equal(await page.textContent('#caption'), 'ANTHOR - Corvalle 2000');
  assert.ok(await page.evaluate(() => document.getElementById('picture').naturalWidth === 150), 'the picture is shown');
  const sizes = await page.$$eval('#sizes input', (inputs) => inputs.map((i) => i.value + (i.checked ? '*' : '')));
  // A 1024x768 window: everything up to 1024x768, 800x600 chosen.
  assert.deepEqual(sizes, ['320x200', '320x240', '512x384', '640x400', '640x480', '800x600*', '1024x768']);
  assert.equal(await page.textContent('#launch'), ' Launch Demo !');

  // Keyboard only: Tab to the button, Enter.
  let focused = '';
  for (let i = 0; i < 20 && focused !== 'launch'; i++) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  }
  assert.equal(focused, 'launch', 'Tab reaches the launch button');
  await page.click('#sizes input[value="320x240"]');
  await page.focus('#launch');
  await page.keyboard.press('Enter');
  await waitState(page, 'showing');
  assert.equal(await page.isVisible('#canvas'), true);
  assert.equal(await page.isVisible('#start'), false);
  assert.deepEqual(await page.evaluate(() => { const c = document.getElementById("canvas"); return [c.width, c.height]; }), [320, 240]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("canvas")).cursor), 'none', 'the cursor is hidden over the show');
  // The show runs: scene 0 is drawn after the loading caption's fade.
  await page.waitForTimeout(4500);
  await page.keyboard.press('Escape');
  await waitState(page, 'ready', 20000);
  assert.equal(await page.isVisible('#start'), true);
  assert.equal(await page.isVisible('#canvas'), false);
  assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'launch');
  assert.deepEqual(errors, []);
  await context.close();
});

// Mean absolute difference per value, and the share of pixels with a value
// more than 8 levels apart. The page's picture comes bottom row first.
function compare(rgba, rgb) {
  let sum = 0, far = 0;
  for (let y = 0; y < height; y++) {
    const src = (height - 1 - y) * width * 4, dst = y * width * 3;
    for (let x = 0; x < width; x++) {
      let worst = 0;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(rgba[src + 4 * x + c] - rgb[dst + 3 * x + c]);
        sum += d;
        if (d > worst) worst = d;
      }
      if (worst > 8) far++;
    }
  }
  return { mean: sum / (width * height * 3), far: far / (width * height) };
}

// Runs the show to each chosen frame and compares its picture with the
// desktop's; the frames that differ beyond rounding. The page's pictures go
// beside the references as PREFIX-frame-N.rgba, to look at when they differ
// (ffmpeg -f rawvideo -pix_fmt rgba -s WxH -i F -vf vflip F.png).
async function differingFrames(page, prefix) {
  const differing = [];
  for (const n of frames) {
    const got = await pictureAt(page, n);
    assert.ok(got, `the show reached frame ${n}`);
    assert.equal(got.frame, n);
    const name = `frame-${String(n).padStart(6, '0')}`;
    writeFileSync(`${native}/${prefix}-${name}.rgba`, got.pixels);
    const d = compare(got.pixels, readFileSync(`${native}/${name}.rgb`));
    console.log(`${prefix} frame ${n}: mean ${d.mean.toFixed(3)}, ${(100 * d.far).toFixed(3)} % of pixels beyond 8 levels`);
    // The same renderer through another WebGL: rounding only, as between
    // the desktop's two renderers.
    if (!(d.mean < 1 && d.far < 0.005)) differing.push(`frame ${n}: mean ${d.mean.toFixed(3)}, far ${d.far.toFixed(4)}`);
  }
  return differing;
}

test('the pictures after chosen frames of every scene agree with the desktop ES renderer; the end, and a second show', async () => {
  const { page, context, errors } = await open('?test');
  await launch(page);
  assert.deepEqual(await differingFrames(page, 'page'), [], 'frames that differ beyond rounding');

  // Played to its end, the show gives the start screen back; launched again,
  // it is the same show from its first frame.
  assert.equal(await page.evaluate(() => Module._ombrixalTestAdvance(1e6)), 0, 'the show ends');
  await waitState(page, 'ready');
  assert.equal(await page.isVisible('#start'), true);
  await page.click('#launch');
  await waitState(page, 'showing');
  assert.deepEqual(await differingFrames(page, 'page-second'), [], 'frames of the second show that differ beyond rounding');
  await page.evaluate(() => Module._ombrixalTestStop());
  await waitState(page, 'ready');
  assert.deepEqual(errors, []);
  await context.close();
});

// Smooth motion's pictures between updates: halfway through the update of
// each chosen frame, the page's picture agrees with the desktop's --fps 60
// picture of the same moment within the renderers' rounding; the start
// screen offers the choice, on by default.
test('smooth motion: a picture halfway between updates agrees with the desktop at 60 pictures a second', async () => {
  const { page, context, errors } = await open('?test');
  await waitState(page, 'ready');
  assert.equal(await page.isChecked('#smooth'), true, 'smooth motion is on by default');
  await launch(page);
  const differing = [];
  for (const n of frames) {
    const got = await pictureAt(page, n, 0.5);
    assert.ok(got, `the show reached frame ${n}`);
    assert.equal(got.frame, n);
    const pixels = got.pixels;
    const d = compare(pixels, readFileSync(`${native}/halfway-${String(n).padStart(6, '0')}.rgb`));
    // Not the picture of the update itself: something moved.
    const whole = compare(pixels, readFileSync(`${native}/frame-${String(n).padStart(6, '0')}.rgb`));
    console.log(`halfway into frame ${n}: mean ${d.mean.toFixed(3)} (against frame ${n} itself ${whole.mean.toFixed(3)})`);
    if (!(d.mean < 1 && d.far < 0.005)) differing.push(`frame ${n}: mean ${d.mean.toFixed(3)}, far ${d.far.toFixed(4)}`);
  }
  assert.deepEqual(differing, [], 'halfway pictures that differ beyond rounding');
  await page.evaluate(() => Module._ombrixalTestStop());
  await waitState(page, 'ready');
  assert.deepEqual(errors, []);
  await context.close();
});

// A float sample as a 16-bit one.
const to16 = (x) => Math.max(-32768, Math.min(32767, Math.round(x * 32768)));

function readWav16(path) {
  const b = readFileSync(path);
  assert.equal(b.toString('ascii', 0, 4), 'RIFF');
  let at = 12, format = null;
  while (at + 8 <= b.length) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') format = { channels: b.readUInt16LE(at + 10), rate: b.readUInt32LE(at + 12), bits: b.readUInt16LE(at + 22) };
    if (id === 'data') {
      assert.deepEqual(format, { channels: 2, rate: 48000, bits: 16 });
      return new Int16Array(b.buffer.slice(b.byteOffset + at + 8, b.byteOffset + at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data in ' + path);
}

test('the sound of the first seconds is the desktop offline render of the same song', async () => {
  const seconds = 4;
  const { page, context, errors } = await open(`?record=${seconds}`);
  await launch(page);
  const rec = await recordedSound(page, seconds);
  assert.equal(rec.rate, 48000);
  assert.equal(rec.frames, seconds * 48000, 'the sound played for the recorded seconds');
  assert.equal(rec.underruns, 0, 'the output never ran dry');
  const ref = readWav16(`${native}/sound.wav`);
  // The page mixes floats, the desktop's WAV is libopenmpt's own 16-bit
  // conversion of the same mix: one level of rounding apart.
  let worst = 0, silent = true;
  for (let i = 0; i < rec.frames * 2; i++) {
    const page16 = to16(rec.samples[i]);
    worst = Math.max(worst, Math.abs(page16 - ref[i]));
    if (ref[i] !== 0) silent = false;
  }
  console.log(`sound: ${rec.frames} frames, largest difference ${worst} (16-bit levels)`);
  assert.ok(!silent, 'the reference is not silence');
  assert.ok(worst <= 1, `the sound differs by up to ${worst} levels`);
  await page.keyboard.press('Escape');
  await waitState(page, 'ready', 20000);
  assert.deepEqual(errors, []);
  await context.close();
});

// The page's thread held up for longer than the sound queue lasts: the
// output plays silence for what came late and skips it, so after the gap the
// song is where the clock says, never behind the pictures.
test('a page held up longer than the sound queue: a gap of silence, and the song keeps its place', async () => {
  const seconds = 4;
  const { page, context, errors } = await open(`?record=${seconds}`);
  await launch(page);
  await page.waitForFunction(() => Module.ombrixalAudio.playedFrames >= 48000, null, { timeout: 60000, polling: 100 });
  await page.evaluate(() => { const end = performance.now() + 1500; while (performance.now() < end) { } });
  const rec = await recordedSound(page, seconds);
  const samples = rec.samples;
  const ref = readWav16(`${native}/sound.wav`);
  let gap = 0, wrong = 0, lastGap = -1;
  for (let f = 0; f < rec.frames; f++) {
    const l = samples[2 * f], r = samples[2 * f + 1];
    if (l === 0 && r === 0 && (ref[2 * f] !== 0 || ref[2 * f + 1] !== 0)) {
      gap++;
      lastGap = f;
      continue;
    }
    for (let c = 0; c < 2; c++) {
      const page16 = to16(samples[2 * f + c]);
      if (Math.abs(page16 - ref[2 * f + c]) > 1) wrong++;
    }
  }
  console.log(`held up 1.5 s: ${rec.underruns} underruns, ${gap} frames of gap, the last at ${lastGap}; ${wrong} values off`);
  assert.ok(rec.underruns > 0 && gap >= 0.5 * 48000, 'the hold-up left a gap');
  assert.ok(lastGap < rec.frames - 48000, 'the song plays on after the gap');
  assert.equal(wrong, 0, 'every frame heard is the song at its own time');
  await page.keyboard.press('Escape');
  await waitState(page, 'ready', 20000);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a missing archive is named on the page; the show cannot start', async () => {
  const { page, context } = await open('?content=missing');
  await waitState(page, 'failed');
  const text = await page.textContent('#message');
  assert.match(text, /gltexture\.mdf/);
  assert.match(text, /404/);
  assert.equal(await page.isDisabled('#launch'), true);
  assert.equal(await page.isVisible('#canvas'), false);
  await context.close();
});

test('a damaged archive is named on the page, and no blank canvas is shown', async () => {
  const { page, context } = await open('?content=damaged');
  await waitState(page, 'ready');
  await page.click('#launch');
  await page.waitForFunction(() => !document.getElementById('message').hidden, null, { timeout: 20000 });
  const text = await page.textContent('#message');
  assert.match(text, /gltexture\.mdf is damaged/);
  assert.equal(await page.isVisible('#canvas'), false);
  assert.equal(await page.isVisible('#start'), true);
  assert.equal(await page.isDisabled('#launch'), false, 'another try is possible');
  await context.close();
});
