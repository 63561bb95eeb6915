// The browser side of src/platform/web/WebBridge.h, linked into the page with --js-library.
mergeInto(LibraryManager.library, {
  $bwWeb: {
    canvas: null,
    context: null,
    audio: null,
    node: null,
    starter: null,  // makes the audio context at the first key or click
    canvasElement: function () {
      if (!bwWeb.canvas) bwWeb.canvas = Module['canvas'] || document.getElementById('canvas');
      return bwWeb.canvas;
    },
  },

  bw_web_present__deps: ['$bwWeb'],
  bw_web_present: function (rgba, width, height) {
    var canvas = bwWeb.canvasElement();
    if (!bwWeb.context) bwWeb.context = canvas.getContext('2d', {alpha: false});
    // A view of the wasm memory, made each frame: the memory may have grown since the last.
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    bwWeb.context.putImageData(new ImageData(bytes, width, height), 0, 0);
    if (Module['onFrame']) Module['onFrame']();
  },

  bw_web_set_cursor__deps: ['$bwWeb'],
  bw_web_set_cursor: function (shown) {
    bwWeb.canvasElement().style.cursor = shown ? 'default' : 'none';
  },

  bw_web_set_fullscreen__deps: ['$bwWeb'],
  bw_web_set_fullscreen: function (on) {
    if (!on) {
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
      return;
    }
    // Browsers grant full screen only within a key press or click.
    var ask = function () {
      window.removeEventListener('keyup', ask, true);
      window.removeEventListener('mouseup', ask, true);
      var element = document.getElementById('stage') || bwWeb.canvasElement();
      if (element.requestFullscreen) element.requestFullscreen().catch(function () {});
    };
    window.addEventListener('keyup', ask, true);
    window.addEventListener('mouseup', ask, true);
  },

  bw_web_canvas_css_size__deps: ['$bwWeb'],
  bw_web_canvas_css_size: function (width, height) {
    var r = bwWeb.canvasElement().getBoundingClientRect();
    HEAPF64[width >> 3] = r.width;
    HEAPF64[height >> 3] = r.height;
  },

  bw_web_closed: function () {
    if (Module['onClosed']) Module['onClosed']();
  },

  bw_web_open_link: function (url) {
    window.open(UTF8ToString(url), '_blank', 'noopener');
  },

  bw_web_show_error: function (title, message) {
    var text = UTF8ToString(title) + ': ' + UTF8ToString(message);
    console.error(text);
    var box = document.getElementById('error');
    if (box) {
      box.textContent = text;
      box.hidden = false;
    }
  },

  bw_web_audio_open__deps: ['$bwWeb'],
  bw_web_audio_open: function (wantedRate, device, chunkFrames) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    // Browsers start sound only after the page has been used, so the context is made then: made
    // at once, a new browser spends the better part of a second starting its audio service
    // before the first frame.
    var start = function () {
      ['keydown', 'mousedown', 'touchend'].forEach(function (name) {
        window.removeEventListener(name, start, true);
      });
      if (bwWeb.starter !== start) return;  // closed meanwhile
      bwWeb.starter = null;
      var audio;
      try {
        audio = new Context({sampleRate: wantedRate, latencyHint: 'interactive'});
      } catch (e) {
        // The mixer runs at the rate promised; a browser that cannot open it stays silent.
        console.warn('Brinewatch: no sound at ' + wantedRate + ' Hz in this browser: ' + e);
        return;
      }
      var node = audio.createScriptProcessor(chunkFrames, 0, 2);
      node.onaudioprocess = function (event) {
        var out = event.outputBuffer;
        var frames = out.length;
        var left = out.getChannelData(0), right = out.getChannelData(1);
        var at = Module['_bw_web_audio_render'](device, frames) >> 1;
        for (var i = 0; i < frames; ++i) {
          left[i] = HEAP16[at + 2 * i] / 32768;
          right[i] = HEAP16[at + 2 * i + 1] / 32768;
        }
      };
      node.connect(audio.destination);
      if (audio.state === 'suspended') audio.resume();
      bwWeb.audio = audio;
      bwWeb.node = node;
    };
    ['keydown', 'mousedown', 'touchend'].forEach(function (name) {
      window.addEventListener(name, start, true);
    });
    bwWeb.starter = start;
    return wantedRate;
  },

  bw_web_audio_close__deps: ['$bwWeb'],
  bw_web_audio_close: function () {
    bwWeb.starter = null;
    if (bwWeb.node) bwWeb.node.disconnect();
    if (bwWeb.audio) bwWeb.audio.close();
    bwWeb.node = null;
    bwWeb.audio = null;
  },

  // A synchronous request, as the game's score upload blocks its loop natively too.
  bw_web_http: function (method, url, body, bodyLength, reply, capacity, replyLength) {
    HEAP32[replyLength >> 2] = 0;
    var xhr = new XMLHttpRequest();
    try {
      xhr.open(UTF8ToString(method), UTF8ToString(url), false);
      // Bytes in and out as they are: no text decoding on the way back.
      xhr.overrideMimeType('text/plain; charset=x-user-defined');
      if (bodyLength > 0) {
        xhr.setRequestHeader('Content-Type', 'application/octet-stream');
        xhr.send(HEAPU8.slice(body, body + bodyLength));
      } else {
        xhr.send();
      }
    } catch (e) {
      return 0;
    }
    var text = xhr.responseText || '';
    var n = Math.min(text.length, capacity);
    for (var i = 0; i < n; ++i) HEAPU8[reply + i] = text.charCodeAt(i) & 0xff;
    HEAP32[replyLength >> 2] = n;
    return xhr.status | 0;
  },
});
