// The page's side of the browser backend (WebBackend.cpp), linked into the
// module with --js-library. It keeps the page's elements for the windows and
// buttons, draws the canvas's pixels, and queues the browser's events for the
// module's own event loops, which take them once a display frame: while the
// module is suspended (Asyncify) nothing may call into it.
mergeInto(LibraryManager.library, {
  $QF: {
    events: [],      // queued events, each an array of numbers
    waiter: null,    // ends the module's wait in a hidden tab early
    windows: {},     // by id: {element, canvas, context, buttons, grip, image}
    buttons: {},     // by id: the <button> element
    boxes: 0,        // message boxes open
    nextBox: 1,
    frameInterval: 1000 / 60,
    lastFrame: 0,
    ratioQuery: null,

    push: function(event) {
      QF.events.push(event);
      // In a hidden tab the wait is a timer the browser may hold back for
      // long: an event (the tab shown again among them) ends it at once.
      if (QF.waiter) QF.waiter();
    },
    waiting: null,   // ends the module's wait in a shown tab
    waitEnds: 0,     // when that wait ends at the latest
    guardTimer: 0,
    // Ends the shown tab's wait once its time is up; re-armed for the wait
    // then pending, so that one timer serves every frame.
    guard: function() {
      if (QF.guardTimer) return;
      var check = function() {
        QF.guardTimer = 0;
        if (!QF.waiting) return;
        var left = QF.waitEnds - performance.now();
        if (left <= 0) QF.waiting();
        else QF.guardTimer = setTimeout(check, left);
      };
      QF.guardTimer = setTimeout(check, Math.max(0, QF.waitEnds - performance.now()));
    },
    // The display's frame interval, followed from the animation frames.
    frame: function(time) {
      if (QF.lastFrame > 0) {
        var d = time - QF.lastFrame;
        if (d >= 4 && d <= 50) QF.frameInterval += (d - QF.frameInterval) / 8;
      }
      QF.lastFrame = time;
    },
    // A change of device pixel ratio (page zoom, another screen) is noticed by
    // a media query for the current one, made anew after each change.
    watchRatio: function() {
      if (QF.ratioQuery) QF.ratioQuery.removeEventListener('change', QF.ratioChanged);
      QF.ratioQuery = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
      QF.ratioQuery.addEventListener('change', QF.ratioChanged);
    },
    ratioChanged: function() {
      for (var id in QF.windows) QF.push([7, +id]);
      QF.watchRatio();
    },
    // The window with the keyboard: the one whose element holds the focus,
    // else the first one.
    keyWindow: function() {
      var active = document.activeElement;
      var first = 0;
      for (var id in QF.windows) {
        if (!first) first = +id;
        if (active && QF.windows[id].element.contains(active)) return +id;
      }
      return first;
    },
    // Every key goes to the layer as it is, with its modifiers and whether
    // it repeats (0 any other key, 1 Tab, 2 Space, 3 Return, 4 keypad Enter),
    // but a press with Ctrl, Alt or Meta held: those combinations are the
    // browser's own. The layer decides what Tab, Space, Return and Enter do,
    // so the browser's handling of them (moving the focus, clicking a
    // button, scrolling) is prevented; a release always reaches the layer,
    // so that a key it saw go down also comes up.
    key: function(e, down) {
      if (QF.boxes > 0) return;
      var held = e.ctrlKey || e.altKey || e.metaKey;
      if (down && held) return;
      var code = 0;
      if (e.key === 'Tab') code = 1;
      else if (e.key === ' ' || e.code === 'Space') code = 2;
      else if (e.key === 'Enter') code = e.code === 'NumpadEnter' ? 4 : 3;
      var id = QF.keyWindow();
      if (!id) return;
      if (code && !held) e.preventDefault();
      var shift = (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0);
      QF.push([2, id, code, down ? 1 : 0, e.repeat ? 1 : 0, shift]);
    },
    // Every window made active or inactive.
    activate: function(on) {
      for (var id in QF.windows) QF.push([10, +id, on]);
    },
    shiftState: function(e) {
      return (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) |
             (e.buttons & 1 ? 8 : 0) | (e.buttons & 2 ? 16 : 0) | (e.buttons & 4 ? 32 : 0);
    },
    // A size for the first window given in the page's address: ?size=WxH,
    // two whole numbers of CSS pixels from 1 up. Anything else is not a size
    // and is left alone, as a page leaves an address it does not understand;
    // one larger than the page can show is made the largest it can (setSize).
    addressSize: function() {
      var m = /(?:^\?|&)size=(\d+)x(\d+)(?:&|$)/.exec(window.location.search);
      if (!m) return null;
      var w = Math.min(+m[1], 1e9), h = Math.min(+m[2], 1e9);
      return w >= 1 && h >= 1 ? [w, h] : null;
    },
    // The largest canvas a browser draws: 32,767 device pixels a side and
    // 16,384 by 16,384 in all (beyond that one browser draws nothing in it,
    // and says nothing).
    maxSide: 32767,
    maxArea: 16384 * 16384,
    // The largest client area of about W by H CSS pixels whose canvas the
    // browser can draw at this ratio: each side cut to the longest side, and
    // both made smaller in proportion where the area is too large, as a
    // window is held to the largest size its window system allows.
    fitSize: function(w, h) {
      var ratio = window.devicePixelRatio || 1;
      var side = Math.floor(QF.maxSide / ratio);
      w = Math.max(1, Math.min(Math.round(w), side));
      h = Math.max(1, Math.min(Math.round(h), side));
      var area = Math.round(w * ratio) * Math.round(h * ratio);
      if (area > QF.maxArea) {
        var scale = Math.sqrt(QF.maxArea / area);
        w = Math.max(1, Math.floor(w * scale));
        h = Math.max(1, Math.floor(h * scale));
        while (Math.round(w * ratio) * Math.round(h * ratio) > QF.maxArea) {
          if (w >= h) --w; else --h;
        }
      }
      return [w, h];
    },
    // The client element's background, 0xFFRRGGBB, shown wherever it
    // reaches beyond the canvas.
    background: function(element, pixel) {
      element.style.backgroundColor = '#' + ((pixel >>> 0) & 0xFFFFFF).toString(16).padStart(6, '0');
    },
    setSize: function(win, w, h) {
      var size = QF.fitSize(w, h);
      win.element.style.width = size[0] + 'px';
      win.element.style.height = size[1] + 'px';
    },
    // The handle at the client area's lower right corner, outside it, resizes
    // it as a window's frame does.
    makeGrip: function(win) {
      var grip = document.createElement('div');
      grip.className = 'qf-grip';
      grip.title = '';
      win.element.appendChild(grip);
      var from = null;
      grip.addEventListener('pointerdown', function(e) {
        if (e.button !== 0) return;
        e.preventDefault();
        grip.setPointerCapture(e.pointerId);
        from = [e.clientX, e.clientY, win.element.offsetWidth, win.element.offsetHeight];
      });
      grip.addEventListener('pointermove', function(e) {
        if (!from) return;
        QF.setSize(win, from[2] + e.clientX - from[0], from[3] + e.clientY - from[1]);
      });
      var end = function() { from = null; };
      grip.addEventListener('pointerup', end);
      grip.addEventListener('pointercancel', end);
      return grip;
    },
  },

  qf_open__deps: ['$QF'],
  qf_open: function() {
    document.addEventListener('keydown', function(e) { QF.key(e, true); }, true);
    document.addEventListener('keyup', function(e) { QF.key(e, false); }, true);
    // The page holding the keyboard focus is the active window; while a
    // message box is open the box is, and the page's focus coming back
    // leaves the windows inactive until it closes.
    var active = function(on) {
      return function(e) {
        if (e.target !== window) return;
        if (on && QF.boxes > 0) return;
        QF.activate(on);
      };
    };
    window.addEventListener('focus', active(1));
    window.addEventListener('blur', active(0));
    // The page around the windows is no window: a press there leaves the
    // keyboard focus on the button the layer gave it to, as a press on a
    // window's own client area does.
    document.addEventListener('mousedown', function(e) {
      if (QF.boxes > 0) return;
      for (var id in QF.windows)
        if (QF.windows[id].element.contains(e.target)) return;
      e.preventDefault();
    });
    document.addEventListener('visibilitychange', function() {
      for (var id in QF.windows) QF.push([6, +id, document.hidden ? 1 : 0]);
    });
    QF.watchRatio();
  },

  qf_frame_interval__deps: ['$QF'],
  qf_frame_interval: function() { return QF.frameInterval; },

  // Suspends the module until the next animation frame; in a hidden tab, which
  // has none, until the timeout (the browser runs its timers there at most
  // about once a second) or the next event. A shown tab's wait also ends
  // after a second or its timeout, whichever is longer, in case the browser
  // holds the frames back without hiding the tab: one timer (QF.guard) keeps
  // that limit across all the frames' waits, so that a frame starts no timer
  // of its own.
  qf_wait_frame__deps: ['$QF'],
  qf_wait_frame: function(timeout) {
    Asyncify.handleSleep(function(wakeUp) {
      var done = false, raf = 0, timer = 0;
      var finish = function() {
        if (done) return;
        done = true;
        if (raf) cancelAnimationFrame(raf);
        if (timer) clearTimeout(timer);
        QF.waiter = null;
        QF.waiting = null;
        wakeUp();
      };
      if (document.hidden) {
        if (QF.events.length) { timer = setTimeout(finish, 0); return; }
        QF.waiter = finish;
        timer = setTimeout(finish, timeout);
      } else {
        raf = requestAnimationFrame(function(time) { QF.frame(time); finish(); });
        QF.waiting = finish;
        QF.waitEnds = performance.now() + Math.max(timeout, 1000);
        QF.guard();
      }
    });
  },

  qf_take_event__deps: ['$QF'],
  qf_take_event: function(out) {
    var e = QF.events.shift();
    if (!e) return 0;
    for (var i = 0; i < 8; ++i) HEAP32[(out >> 2) + i] = i < e.length ? e[i] : 0;
    return 1;
  },

  qf_ratio: function() { return window.devicePixelRatio || 1; },

  // The page's own system colours for the system colour indices, as
  // 0xFFRRGGBB.
  qf_system_color: function(index) {
    var names = {0: 'Scrollbar', 1: 'Background', 2: 'ActiveCaption', 3: 'InactiveCaption',
                 4: 'Menu', 5: 'Window', 6: 'WindowFrame', 7: 'MenuText', 8: 'WindowText',
                 9: 'CaptionText', 13: 'Highlight', 14: 'HighlightText', 15: 'ButtonFace',
                 16: 'ButtonShadow', 17: 'GrayText', 18: 'ButtonText', 20: 'ButtonHighlight',
                 21: 'ThreeDDarkShadow', 22: 'ThreeDLightShadow', 23: 'InfoText',
                 24: 'InfoBackground'};
    var probe = document.createElement('span');
    probe.style.color = names[index] || 'ButtonFace';
    probe.style.display = 'none';
    document.body.appendChild(probe);
    var m = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(getComputedStyle(probe).color);
    document.body.removeChild(probe);
    if (!m) return 0xFF000000 >>> 0;
    return (0xFF000000 | (+m[1] << 16) | (+m[2] << 8) | +m[3]) >>> 0;
  },

  qf_window_create__deps: ['$QF'],
  qf_window_create: function(id, caption, w, h, font, px, background) {
    var first = Object.keys(QF.windows).length === 0;
    var element = first && document.getElementById('client');
    if (!element) {
      element = document.createElement('div');
      element.className = 'qf-client';
      document.body.appendChild(element);
    }
    element.hidden = true;
    // What the window holds (its picture and its buttons) is clipped to the
    // client area, as a window clips its contents: a client area made smaller
    // than its picture shows only the picture's top left part until it is
    // presented again at the new size.
    var area = document.createElement('div');
    area.className = 'qf-area';
    element.appendChild(area);
    var canvas = document.createElement('canvas');
    canvas.className = 'qf-canvas';
    area.appendChild(canvas);
    var win = {element: element, area: area, canvas: canvas,
               context: canvas.getContext('2d', {alpha: false}), image: null};
    win.context.imageSmoothingEnabled = false;
    QF.windows[id] = win;
    QF.background(element, background);
    document.title = UTF8ToString(caption);
    element.style.fontFamily = '"' + UTF8ToString(font) + '", sans-serif';
    element.style.fontSize = px + 'px';
    var size = first ? QF.addressSize() : null;
    QF.setSize(win, size ? size[0] : w, size ? size[1] : h);
    win.grip = QF.makeGrip(win);
    // A press at a client point: the page's own handling (focus moving away
    // from the buttons, selection, scrolling by the middle button) is
    // prevented, and so is the context menu.
    canvas.addEventListener('mousedown', function(e) {
      e.preventDefault();
      if (e.button > 2) return;
      var r = canvas.getBoundingClientRect();
      var x = Math.floor(e.clientX - r.left), y = Math.floor(e.clientY - r.top);
      var double = e.detail > 0 && e.detail % 2 === 0;
      QF.push([1, id, e.button, x, y, QF.shiftState(e) | (double ? 64 : 0)]);
    });
    element.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    new ResizeObserver(function() {
      if (element.hidden) return;
      QF.push([5, id, Math.round(element.clientWidth), Math.round(element.clientHeight)]);
    }).observe(element);
  },

  qf_window_destroy__deps: ['$QF'],
  qf_window_destroy: function(id) {
    var win = QF.windows[id];
    if (!win) return;
    win.area.remove();
    win.grip.remove();
    if (win.element.id !== 'client') win.element.remove();
    delete QF.windows[id];
  },

  qf_window_show__deps: ['$QF'],
  qf_window_show: function(id, shown) { QF.windows[id].element.hidden = !shown; },

  qf_window_hidden: function() { return document.hidden ? 1 : 0; },

  qf_window_caption: function(id, caption) { document.title = UTF8ToString(caption); },

  qf_window_font__deps: ['$QF'],
  qf_window_font: function(id, font, px) {
    var e = QF.windows[id].element;
    e.style.fontFamily = '"' + UTF8ToString(font) + '", sans-serif';
    e.style.fontSize = px + 'px';
  },

  qf_window_background__deps: ['$QF'],
  qf_window_background: function(id, pixel) { QF.background(QF.windows[id].element, pixel); },

  qf_has_focus: function() { return document.hasFocus() ? 1 : 0; },

  // From now on the focused button shows its focus mark.
  qf_window_cues__deps: ['$QF'],
  qf_window_cues: function(id) { QF.windows[id].element.classList.add('qf-cues'); },

  qf_window_size__deps: ['$QF'],
  qf_window_size: function(id, w, h) { QF.setSize(QF.windows[id], w, h); },

  // The canvas's backing store in device pixels, laid over the client area
  // at the CSS size those make at this ratio (the client area is placed on
  // whole device pixels).
  qf_window_backing__deps: ['$QF'],
  qf_window_backing: function(id, w, h, ratio) {
    var win = QF.windows[id];
    win.canvas.width = w;
    win.canvas.height = h;
    win.canvas.style.width = (w / ratio) + 'px';
    win.canvas.style.height = (h / ratio) + 'px';
    win.context.imageSmoothingEnabled = false;
    win.image = null;
  },

  // Puts the device rectangles (x, y, width, height each) of the device
  // picture at pixels into the canvas.
  qf_window_put__deps: ['$QF'],
  qf_window_put: function(id, pixels, w, h, rects, count) {
    var win = QF.windows[id];
    var buffer = HEAPU8.buffer;
    if (!win.image || win.image.data.buffer !== buffer || win.imageAt !== pixels ||
        win.image.width !== w || win.image.height !== h) {
      win.image = new ImageData(new Uint8ClampedArray(buffer, pixels, w * h * 4), w, h);
      win.imageAt = pixels;
    }
    var context = win.context, image = win.image, r = rects >> 2;
    for (var i = 0; i < count; ++i, r += 4)
      context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
  },

  qf_button_create__deps: ['$QF'],
  qf_button_create: function(window, id) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = 'qf-button';
    b.addEventListener('click', function() { QF.push([3, id]); });
    b.addEventListener('focus', function() { QF.push([4, id]); });
    b.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    QF.windows[window].area.appendChild(b);
    QF.buttons[id] = b;
  },

  qf_button_destroy__deps: ['$QF'],
  qf_button_destroy: function(id) {
    if (QF.buttons[id]) QF.buttons[id].remove();
    delete QF.buttons[id];
  },

  qf_button_bounds__deps: ['$QF'],
  qf_button_bounds: function(id, x, y, w, h) {
    var s = QF.buttons[id].style;
    s.left = x + 'px';
    s.top = y + 'px';
    s.width = w + 'px';
    s.height = h + 'px';
  },

  qf_button_caption__deps: ['$QF'],
  qf_button_caption: function(id, caption) { QF.buttons[id].textContent = UTF8ToString(caption); },

  qf_button_focus__deps: ['$QF'],
  qf_button_focus: function(id) { QF.buttons[id].focus({preventScroll: true}); },

  qf_button_down__deps: ['$QF'],
  qf_button_down: function(id, down) { QF.buttons[id].classList.toggle('qf-down', !!down); },

  // A modal dialog inside the page; its closing (OK, or Escape) is queued as
  // an event with the box's number. As a modal box of the desktop's, it takes
  // the activation from the windows while it is open (a button held down by
  // Space comes up, the keys go to the box) and gives it back when the last
  // one closes, if the page has the keyboard focus then.
  qf_box_show__deps: ['$QF'],
  qf_box_show: function(caption, text) {
    var number = QF.nextBox++;
    var box = document.createElement('dialog');
    box.className = 'qf-box';
    var title = document.createElement('div');
    title.className = 'qf-box-caption';
    title.textContent = UTF8ToString(caption);
    var body = document.createElement('p');
    body.className = 'qf-box-text';
    body.textContent = UTF8ToString(text);
    var form = document.createElement('form');
    form.method = 'dialog';
    var ok = document.createElement('button');
    ok.className = 'qf-box-ok';
    ok.textContent = 'OK';
    form.appendChild(ok);
    box.appendChild(title);
    box.appendChild(body);
    box.appendChild(form);
    document.body.appendChild(box);
    ++QF.boxes;
    box.addEventListener('close', function() {
      --QF.boxes;
      box.remove();
      QF.push([8, number]);
      if (QF.boxes === 0 && document.hasFocus()) QF.activate(1);
    });
    // A press beside the OK button (or on the page behind) leaves the focus
    // on it, so that Return and Space still answer the box.
    box.addEventListener('mousedown', function(e) {
      if (e.target !== ok) e.preventDefault();
    });
    box.showModal();
    ok.focus();
    if (QF.boxes === 1) QF.activate(0);
    return number;
  },
});
