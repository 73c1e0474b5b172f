// The page around the show: the start screen (the setup dialog's picture,
// caption and picture sizes, the launch button), the content fetched with a
// progress bar into the program's file system, the canvas during the show,
// fullscreen, and the sound output: an AudioWorklet fed by the program's
// mixer (platform/audio_web.cpp).
//
// Every show runs in a program of its own, as on the desktop, where one
// process plays one show: when a show has ended, a new instance of the
// program (compiled once) is made ready for the next launch, and the content
// is written into its file system again.
//
// Query parameters:
//   ?test        the show runs on a virtual clock stepped by a test
//                (ombrixalTestAdvance, see app/main_web.cpp)
//   ?record=S    the sound output keeps its first S seconds for a test
//   ?content=P   fetch the content from folder P (relative to the page)
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const contentFiles = ['gltexture.mdf', 'globject.mdf', 'TARVO.XM'];
  const sizes = [[320, 200], [320, 240], [512, 384], [640, 400], [640, 480], [800, 600], [1024, 768], [1280, 1024]];
  const contentFolder = (params.get('content') || '.').replace(/[^A-Za-z0-9_./-]/g, '');
  const recordSeconds = Math.min(60, Math.max(0, Number(params.get('record')) || 0));

  const $ = (id) => document.getElementById(id);
  const start = $('start'), stage = $('stage');
  let canvas = $('canvas');
  const launchButton = $('launch'), message = $('message');

  // Smooth motion: on by default on the page, whose frames come at the
  // display's own rate; the program reads the choice as it launches.
  const smoothLabel = document.createElement('label');
  smoothLabel.className = 'option';
  smoothLabel.innerHTML = '<input type="checkbox" id="smooth" checked> Smooth motion';
  $('fullscreen').parentNode.after(smoothLabel);
  let runtimeReady = false, contentReady = false, showing = false;
  let contentFiles_ = null;  // [name, bytes] as fetched, for every new program

  // ---- The sound output -------------------------------------------------------
  const audio = {
    context: null, node: null, ready: null,
    playedFrames: 0, underruns: 0, recordWaiters: [],

    // Made on the viewer's click (browsers start sound only from a gesture).
    open() {
      if (this.ready) {
        if (this.context) this.context.resume();
        return this.ready;
      }
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context || !window.AudioWorkletNode) return (this.ready = Promise.resolve(false));
      try {
        this.context = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch (e) {
        console.warn('ombrixal: no sound:', e);
        return (this.ready = Promise.resolve(false));
      }
      this.context.resume();
      this.ready = this.context.audioWorklet.addModule('audio.js').then(() => {
        this.node = new AudioWorkletNode(this.context, 'ombrixal-output',
          { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { recordFrames: recordSeconds * this.context.sampleRate } });
        this.node.port.onmessage = (e) => this.onMessage(e.data);
        this.node.connect(this.context.destination);
        return true;
      }).catch((e) => {
        console.warn('ombrixal: no sound:', e);
        this.node = null;
        return false;
      });
      return this.ready;
    },
    onMessage(m) {
      if (m.type === 'played') {
        this.playedFrames = m.played;
        this.underruns = m.underruns;
        if (runtimeReady && showing) window.Module._platWebAudioPump();
      } else if (m.type === 'recording') {
        const waiters = this.recordWaiters;
        this.recordWaiters = [];
        waiters.forEach((w) => w(m));
      }
    },
    // What the program's side calls (platform/audio_web.cpp).
    rate() { return this.node ? this.context.sampleRate : 0; },
    start() { this.playedFrames = 0; if (this.node) this.node.port.postMessage({ type: 'start' }); },
    stop() { if (this.node) this.node.port.postMessage({ type: 'stop' }); },
    played() { return this.playedFrames; },
    feed(samples) {
      const copy = new Float32Array(samples);
      this.node.port.postMessage({ type: 'feed', data: copy }, [copy.buffer]);
    },
    // For tests: the first seconds as played, once they have been.
    recording() {
      return new Promise((resolve) => {
        this.recordWaiters.push(resolve);
        this.node.port.postMessage({ type: 'recording' });
      });
    },
  };

  // ---- The start screen -------------------------------------------------------
  // In the page, a size fits the browser's window; in fullscreen every size
  // does, as the canvas is scaled to the screen with its shape kept, and the
  // screen's own size (in its pixels) is one more choice.
  function fits(w, h) {
    if ($('fullscreen').checked) return true;
    return w <= window.innerWidth && h <= window.innerHeight;
  }

  function screenSize() {
    const ratio = window.devicePixelRatio || 1;
    return [Math.round(screen.width * ratio), Math.round(screen.height * ratio)];
  }

  function listSizes() {
    const box = $('sizes');
    const chosen = box.querySelector('input:checked');
    const wanted = chosen ? chosen.value : '800x600';
    box.querySelectorAll('label').forEach((l) => l.remove());
    let fitting = sizes.filter(([w, h]) => fits(w, h));
    if (fitting.length === 0) fitting = [sizes[0]];
    const values = fitting.map(([w, h]) => w + 'x' + h);
    const own = screenSize().join('x');
    if ($('fullscreen').checked && !values.includes(own)) values.push(own);
    const pick = values.includes(wanted) ? wanted : values[values.length - 1];
    for (const value of values) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = 'size';
      input.value = value;
      input.checked = value === pick;
      label.append(input, ' ' + value + ($('fullscreen').checked && value === own ? ' (screen)' : ''));
      box.append(label);
    }
  }

  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
  }

  function updateLaunch() {
    launchButton.disabled = !(runtimeReady && contentReady) || showing;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  launchButton.addEventListener('click', () => {
    if (launchButton.disabled) return;
    const chosen = $('sizes').querySelector('input:checked');
    const [w, h] = (chosen ? chosen.value : '800x600').split('x').map(Number);
    showMessage('');
    showing = true;
    updateLaunch();
    // Gestures: the sound and fullscreen are asked for in the click itself.
    if ($('fullscreen').checked && stage.requestFullscreen) {
      stage.hidden = false;
      stage.requestFullscreen().catch(() => {});
    }
    audio.open().then(() => {
      const result = window.Module._platWebLaunch(w, h);
      if (result !== 0) {
        showing = false;
        stage.hidden = true;
        if (document.fullscreenElement) document.exitFullscreen();
        updateLaunch();
      }
    });
  });

  $('fullscreen').addEventListener('change', listSizes);
  window.addEventListener('resize', () => { if (!showing) listSizes(); });
  window.addEventListener('keydown', (e) => {
    if (showing && (e.key === 'f' || e.key === 'F')) toggleFullscreen();
  });

  // ---- The content --------------------------------------------------------------
  async function fetchAll() {
    const bar = $('progress');
    const responses = [];
    for (const name of contentFiles) {
      let response;
      try {
        response = await fetch(contentFolder + '/' + name);
      } catch (e) {
        throw new Error('Cannot load ' + name + ': the server cannot be reached.');
      }
      if (!response.ok) throw new Error('Cannot load ' + name + ': the server answered ' + response.status + ' ' + response.statusText + '.');
      responses.push(response);
    }
    const total = responses.reduce((sum, r) => sum + (Number(r.headers.get('Content-Length')) || 0), 0);
    let loaded = 0;
    const files = [];
    for (let i = 0; i < responses.length; i++) {
      const reader = responses[i].body.getReader();
      const parts = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parts.push(value);
        loaded += value.length;
        if (total > 0) bar.value = Math.min(1, loaded / total);
      }
      const size = parts.reduce((s, p) => s + p.length, 0);
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) { bytes.set(p, at); at += p.length; }
      files.push([contentFiles[i], bytes]);
    }
    bar.value = 1;
    return files;
  }

  function installContent() {
    if (!runtimeReady || !contentFiles_) return;
    for (const [name, bytes] of contentFiles_) window.Module.FS.writeFile('/' + name, bytes);
    contentReady = true;
    $('loading').hidden = true;
    updateLaunch();
    if (!showing) {
      document.body.dataset.state = 'ready';
      if (document.body.dataset.shown) launchButton.focus();
    }
  }

  fetchAll().then((files) => {
    contentFiles_ = files;
    installContent();
  }).catch((e) => {
    $('loading').hidden = true;
    showMessage(e.message + ' The show cannot start.');
    document.body.dataset.state = 'failed';
  });

  // ---- The program --------------------------------------------------------------
  let compiled = null;  // the program's code, compiled once for every instance

  function newProgram() {
    // A canvas keeps its WebGL context for as long as it lives: the new
    // program gets a new canvas, so nothing of the last show's GL state or
    // memory stays behind.
    if (document.body.dataset.shown) {
      const fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      canvas = fresh;
    }
    runtimeReady = false;
    contentReady = false;
    updateLaunch();
    const settings = {
      canvas,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      onRuntimeInitialized() {
        runtimeReady = true;
        installContent();
        updateLaunch();
      },
      instantiateWasm(imports, done) {
        if (!compiled) compiled = WebAssembly.compileStreaming(fetch('index.wasm'));
        compiled.then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => done(instance))
          .catch((e) => settings.onAbort('the program cannot start: ' + e));
        return {};
      },
      onAbort(what) {
        showing = false;
        start.hidden = false;
        stage.hidden = true;
        showMessage('The show stopped on an internal error: ' + what);
        launchButton.disabled = true;
      },
      ombrixalPage: {
        testMode: params.has('test'),
        get smooth() { return $('smooth').checked; },
        showStartScreen() {
          // After a show the program that played it is done with; the next
          // show gets a new one.
          const after = showing;
          showing = false;
          if (after) {
            document.body.dataset.shown = 'yes';
            document.body.dataset.state = 'loading';
            setTimeout(newProgram, 0);
          }
          if (document.fullscreenElement) document.exitFullscreen();
          stage.hidden = true;
          start.hidden = false;
          listSizes();
          updateLaunch();
        },
        showCanvas() {
          start.hidden = true;
          stage.hidden = false;
          canvas.focus();
          document.body.dataset.state = 'showing';
        },
        hideCanvas() {
          stage.hidden = true;
        },
        message(caption, text) {
          showMessage(text);
        },
      },
      ombrixalAudio: audio,
    };
    window.Module = settings;
    createOmbrixal(settings).catch((e) => settings.onAbort(String(e)));
  }

  newProgram();
  listSizes();
})();
