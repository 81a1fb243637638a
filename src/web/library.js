// The calls the WebAssembly side makes into the page (see src/web/web_host.h). The page's
// state and its listeners live in page.js, as ZW.
mergeInto(LibraryManager.library, {
  zw_web_open: function () {
    return ZW.open() ? 1 : 0;
  },

  zw_web_present: function (rgba, rects, count) {
    ZW.present(HEAPU8, rgba, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count));
    ZW.unseen = true;
  },

  // The page shows a picture only between two of its tasks, which every sleep and wait gives.
  zw_web_unseen: function () {
    return ZW.unseen ? 1 : 0;
  },

  zw_web_poll: function (event) {
    var e = ZW.queue.shift();
    if (e === undefined) return 0;
    var at = event >> 2;
    HEAP32[at] = e.type;
    HEAP32[at + 1] = e.scancode || 0;
    HEAP32[at + 2] = e.sym || 0;
    HEAP32[at + 3] = e.mod || 0;
    HEAP32[at + 4] = e.repeat ? 1 : 0;
    stringToUTF8(e.text || '', event + 20, 32);
    return 1;
  },

  // Every call goes through handleSleep, which also ends the rewind when the program resumes
  // here; a wait that finds input already there wakes at once.
  zw_web_wait: function (timeout_ms) {
    timeout_ms >>>= 0;  // unsigned
    ZW.unseen = false;
    Asyncify.handleSleep(function (wakeUp) {
      if (ZW.queue.length > 0) {
        wakeUp();
      } else {
        ZW.waitForInput(timeout_ms, wakeUp);
      }
    });
  },

  zw_web_sleep: function (ms) {
    ZW.unseen = false;
    Asyncify.handleSleep(function (wakeUp) {
      ZW.after(ms, wakeUp);
    });
  },

  zw_web_refresh_ms: function () {
    return ZW.refreshMs;
  },

  zw_web_toggle_fullscreen: function () {
    ZW.toggleFullscreen();
  },

  zw_web_close: function () {
    ZW.close();
  },

  zw_web_time_of_day: function (fields) {
    var now = new Date();
    var at = fields >> 2;
    HEAP32[at] = now.getHours();
    HEAP32[at + 1] = now.getMinutes();
    HEAP32[at + 2] = Math.min(now.getSeconds(), 59);
    HEAP32[at + 3] = Math.floor(now.getMilliseconds() / 10);
  },

  zw_web_write_text: function (text, length) {
    ZW.writeText(UTF8ToString(text, length));
  },

  zw_web_write_error: function (text, length) {
    console.error(UTF8ToString(text, length));
  },

  zw_web_offer_picture: function (rgba, name, length) {
    ZW.offerPicture(HEAPU8.slice(rgba, rgba + 320 * 200 * 4), UTF8ToString(name, length));
  },

  zw_web_arguments: function (buffer, size) {
    var tail = ZW.arguments();
    return stringToUTF8(tail, buffer, size);
  },

  zw_web_wait_for_restart: function () {
    Asyncify.handleSleep(function (wakeUp) {
      ZW.waitForRestart(wakeUp);
    });
  },
});
