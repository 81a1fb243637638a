// The binary built for node (build-web/zandrel.js) runs as the native one does, where node
// itself would do otherwise. Run before anything of the program.
(function () {
  'use strict';
  var fs = require('fs');

  // SIGUSR1 is taken and ignored, as natively. Without a listener of its own node starts its
  // inspector on it: a debugger on 127.0.0.1:9229 that anyone on the machine may attach to.
  // The listener takes the signal from node whatever its flags; one that came before it, in
  // node's own start, is undone here, unless the command line or NODE_OPTIONS asked for one.
  process.on('SIGUSR1', function () {});
  var asked = process.execArgv.concat((process.env.NODE_OPTIONS || '').split(/\s+/))
      .some(function (flag) { return /^--inspect(-brk|-wait)?(=|$)/.test(flag); });
  try {
    var inspector = require('inspector');
    if (inspector.url() !== undefined && !asked) inspector.close();
  } catch (e) {
    // A node built without an inspector.
  }

  // Node puts /dev/null, open to read and write, on a standard descriptor that was closed at
  // its start, so text for a closed standard output would vanish with status 0. Natively such
  // a descriptor is held on /dev/null open only to read, so that every write to it fails and
  // is reported: here the writes to it go to such a /dev/null, and the descriptor stays taken.
  // A shell opens a /dev/null it is given (>/dev/null) to write only, so that one is left
  // alone. (Linux tells a descriptor's mode in /proc; elsewhere nothing changes.)
  try {
    var mode = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync('/proc/self/fdinfo/1', 'utf8'));
    var out = fs.fstatSync(1);
    if (mode !== null && (parseInt(mode[1], 8) & 3) === 2 && out.isCharacterDevice() &&
        out.rdev === fs.statSync('/dev/null').rdev) {
      var closed = fs.openSync('/dev/null', 'r');
      var writeSync = fs.writeSync;
      fs.writeSync = function (fd) {
        var args = Array.prototype.slice.call(arguments);
        if (fd === 1) args[0] = closed;
        return writeSync.apply(fs, args);
      };
    }
  } catch (e) {
    // No /proc: standard output stays as node made it.
  }

  // Files are opened as natively: a name with a part longer than the system takes is
  // refused, where emscripten would open the part's first 255 characters (another file, or
  // none); and a pipe or a FIFO (--draw /dev/stdin) is read as it comes, where emscripten
  // would read it at an offset, which fails at once and reads as the end of the file.
  Module['preRun'] = (Module['preRun'] || []).concat(function () {
    var open = FS.open;
    FS.open = function (path) {
      if (typeof path === 'string' && path.split('/').some(function (part) {
        return Buffer.byteLength(part) > 255;
      })) {
        throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
      }
      var stream = open.apply(this, arguments);
      if (stream.nfd !== undefined && !fs.fstatSync(stream.nfd).isFile()) stream.seekable = false;
      return stream;
    };
  });
})();
