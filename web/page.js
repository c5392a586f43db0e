// The page's side of the program (put before the program's own script):
// the canvas and its size, the queue of keyboard and mouse events the
// program takes at its input tests, the square wave of the speaker, files
// the user drops or chooses, and a download link for every file the program
// writes. The elements are those of web/shell.html.

// The program's working directory; the examples and the help file are there
// from the start.
var varilumeHome = "/varilume";

// The kinds of event, numbered as the program's EventKind numbers them.
var VarilumeEvent = { key: 1, mouse: 2, resize: 3, wheel: 4 };

// Events waiting for the program, oldest first, and the wake-up of a
// program that sleeps until one comes (null when it does not sleep).
var varilumeEvents = [];
var varilumeWakeUp = null;
var varilumeWakeTimer = null;

// The screen's size in pixels, told by every picture shown.
var varilumeScreen = { width: 640, height: 480 };

// Files as the page knows them: full path to the modification time seen
// last. A file the program writes shows up with a time of its own and gets
// its download link.
var varilumeKnownFiles = {};
// Download links by full path, with the blob address each holds.
var varilumeLinks = {};

function varilumeElement(id) {
  return document.getElementById(id);
}

function varilumeQueue(event) {
  varilumeEvents.push(event);
  if (varilumeWakeUp !== null) {
    var wakeUp = varilumeWakeUp;
    varilumeWakeUp = null;
    clearTimeout(varilumeWakeTimer);
    wakeUp();
  }
}

Module.varilumeWaitForEvent = function (milliseconds, wakeUp) {
  if (varilumeEvents.length > 0) {
    wakeUp();
    return;
  }
  varilumeWakeUp = wakeUp;
  varilumeWakeTimer = setTimeout(function () {
    varilumeWakeUp = null;
    wakeUp();
  }, milliseconds);
};

Module.varilumeTakeEvent = function (fields, key, code, nameSize) {
  var event = varilumeEvents.shift();
  if (event === undefined) return 0;
  for (var i = 0; i < event.fields.length; ++i) HEAP32[(fields >> 2) + i] = event.fields[i];
  stringToUTF8(event.key || "", key, nameSize);
  stringToUTF8(event.code || "", code, nameSize);
  return event.kind;
};

// ---------------------------------------------------------------- the canvas

// The canvas is shown as the largest 4:3 box its room and the window's
// height allow, a whole multiple of the screen's width in display pixels
// where there is room for one, so that its pixels stay sharp; the picture in
// it is the screen at the largest whole K whose pixels are no finer than the
// display's.
function varilumeFitCanvas() {
  var canvas = varilumeElement("canvas");
  var room = varilumeElement("screen");
  var ratio = window.devicePixelRatio || 1;
  var top = room.getBoundingClientRect().top + window.scrollY;
  var width = Math.max(320, Math.min(room.clientWidth, (window.innerHeight - top - 16) * 4 / 3));
  var whole = Math.floor(width * ratio / varilumeScreen.width);
  if (whole >= 1) width = whole * varilumeScreen.width / ratio;
  canvas.style.width = width + "px";
  canvas.style.height = width * 3 / 4 + "px";
}

Module.varilumeFitScale = function (width, height) {
  var canvas = varilumeElement("canvas");
  var ratio = window.devicePixelRatio || 1;
  var rect = canvas.getBoundingClientRect();
  var k = Math.min(Math.floor(rect.width * ratio / width), Math.floor(rect.height * ratio / height));
  return Math.max(1, Math.min(8, k));
};

Module.varilumeShowPicture = function (rgba, width, height, screenWidth, screenHeight) {
  var canvas = varilumeElement("canvas");
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  if (varilumeScreen.width !== screenWidth || varilumeScreen.height !== screenHeight) {
    varilumeScreen.width = screenWidth;
    varilumeScreen.height = screenHeight;
    varilumeFitCanvas();
  }
  var context = canvas.getContext("2d");
  var image = context.createImageData(width, height);
  image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  context.putImageData(image, 0, 0);
};

// ---------------------------------------------------------------- keyboard and mouse

// Keys typed into the page's own controls stay theirs.
function varilumeOwnKey(event) {
  var target = event.target;
  return target && (target.tagName === "INPUT" || target.tagName === "BUTTON" || target.tagName === "A");
}

document.addEventListener("keydown", function (event) {
  if (varilumeOwnKey(event) || event.metaKey) return;
  varilumeStartSound();
  // The browser's own Ctrl shortcuts stay, but for the letters the program reads.
  if (event.ctrlKey && !/^Key[A-Z]$/.test(event.code)) return;
  event.preventDefault();
  varilumeQueue({ kind: VarilumeEvent.key, fields: [event.altKey ? 1 : 0, event.ctrlKey ? 1 : 0],
                  key: event.key, code: event.code });
});

// The screen pixel under the pointer, from the canvas's place and shown size
// (the program clamps it to the screen).
function varilumeMouse(event, button, down) {
  var rect = varilumeElement("canvas").getBoundingClientRect();
  var x = Math.floor((event.clientX - rect.left) * varilumeScreen.width / Math.max(rect.width, 1));
  var y = Math.floor((event.clientY - rect.top) * varilumeScreen.height / Math.max(rect.height, 1));
  varilumeQueue({ kind: VarilumeEvent.mouse, fields: [x, y, button, down] });
}

// Wheel movement not yet given as whole steps, in pixels: a notch of a
// wheel is about 100 of them, a touchpad gives a few at a time.
var varilumeWheelPixels = 0;
var WheelStepPixels = 100;

function varilumeWheel(event) {
  event.preventDefault();
  var scale = event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 800 : 1;
  varilumeWheelPixels += event.deltaY * scale;
  var steps = Math.trunc(varilumeWheelPixels / WheelStepPixels);
  if (steps === 0) return;
  varilumeWheelPixels -= steps * WheelStepPixels;
  // The page scrolls down for a wheel turned towards the user; the program
  // counts a turn away from the user as positive.
  varilumeQueue({ kind: VarilumeEvent.wheel, fields: [-steps] });
}

// Buttons held down over the canvas; moves and releases elsewhere count for
// them, so a drag that leaves the canvas still ends.
var varilumeHeld = 0;

window.addEventListener("load", function () {
  var canvas = varilumeElement("canvas");
  canvas.addEventListener("mousedown", function (event) {
    event.preventDefault();
    varilumeStartSound();
    canvas.focus();
    varilumeHeld |= 1 << event.button;
    varilumeMouse(event, event.button, 1);
  });
  canvas.addEventListener("contextmenu", function (event) {
    event.preventDefault();
  });
  canvas.addEventListener("wheel", varilumeWheel, { passive: false });
  document.addEventListener("mousemove", function (event) {
    if (event.target === canvas || varilumeHeld !== 0) varilumeMouse(event, 0, -1);
  });
  document.addEventListener("mouseup", function (event) {
    if ((varilumeHeld & (1 << event.button)) === 0) return;
    varilumeHeld &= ~(1 << event.button);
    varilumeMouse(event, event.button, 0);
  });
  window.addEventListener("resize", function () {
    varilumeFitCanvas();
    varilumeQueue({ kind: VarilumeEvent.resize, fields: [] });
  });
  varilumeFitCanvas();
  varilumeSetUpFiles();
});

// ---------------------------------------------------------------- the speaker

// Browsers let a page make sound only after the user did something on it,
// so the sound starts at the first key or click.
var varilumeAudio = null;
var varilumeOscillator = null;
var varilumeTonesSounded = [];

function varilumeStartSound() {
  if (varilumeAudio !== null || typeof AudioContext === "undefined") return;
  varilumeAudio = new AudioContext();
}

Module.varilumeSetTone = function (frequency) {
  if (varilumeOscillator !== null) {
    varilumeOscillator.stop();
    varilumeOscillator = null;
  }
  if (frequency <= 0 || varilumeAudio === null) return;
  var gain = varilumeAudio.createGain();
  gain.gain.value = 0.1;
  gain.connect(varilumeAudio.destination);
  varilumeOscillator = varilumeAudio.createOscillator();
  varilumeOscillator.type = "square";
  varilumeOscillator.frequency.value = frequency;
  varilumeOscillator.connect(gain);
  varilumeOscillator.start();
  // The tones sounded, "frequency type" each, for anyone watching the page.
  varilumeTonesSounded.push(frequency + " " + varilumeOscillator.type);
};

// ---------------------------------------------------------------- files

// Only function and matrix files are taken, under their own name without
// any directory, so a dropped file lands in the working directory and
// nowhere else.
function varilumeLoadableName(name) {
  var base = String(name).replace(/^.*[\\/]/, "");
  if (!/^[^\u0000-\u001f]{1,200}\.(fun|mat)$/i.test(base) || base === "." || base === "..") return null;
  return base;
}

function varilumeTakeFiles(files) {
  var note = varilumeElement("loaded");
  Array.prototype.forEach.call(files, function (file) {
    var name = varilumeLoadableName(file.name);
    if (name === null) {
      note.textContent = file.name + ": only .fun and .mat files are loaded";
      return;
    }
    file.arrayBuffer().then(function (data) {
      var path = varilumePath(FS.cwd(), name);
      FS.writeFile(path, new Uint8Array(data));
      varilumeKnownFiles[path] = FS.stat(path).mtime.getTime();
      note.textContent = name + " is ready for Get Function";
    });
  });
}

function varilumeSetUpFiles() {
  var chooser = varilumeElement("chooser");
  chooser.addEventListener("change", function () {
    varilumeTakeFiles(chooser.files);
    chooser.value = "";
  });
  var drop = varilumeElement("drop");
  ["dragenter", "dragover"].forEach(function (kind) {
    drop.addEventListener(kind, function (event) {
      event.preventDefault();
      drop.classList.add("over");
    });
  });
  ["dragleave", "drop"].forEach(function (kind) {
    drop.addEventListener(kind, function (event) {
      event.preventDefault();
      drop.classList.remove("over");
    });
  });
  drop.addEventListener("drop", function (event) {
    varilumeTakeFiles(event.dataTransfer.files);
  });
}

function varilumePath(directory, name) {
  return directory.replace(/\/$/, "") + "/" + name;
}

// The files of the program's current directory by full path, with their
// modification times.
function varilumeWorkingFiles() {
  var files = {};
  var directory = FS.cwd();
  FS.readdir(directory).forEach(function (name) {
    var path = varilumePath(directory, name);
    var stat = FS.stat(path);
    if (FS.isFile(stat.mode)) files[path] = stat.mtime.getTime();
  });
  return files;
}

// Gives every file written since the page last looked a fresh download link,
// named as the program's directory sees it.
function varilumeListWrittenFiles() {
  var files = varilumeWorkingFiles();
  var list = varilumeElement("downloads");
  Object.keys(files).sort().forEach(function (path) {
    if (varilumeKnownFiles[path] === files[path]) return;
    varilumeKnownFiles[path] = files[path];
    var data = FS.readFile(path);
    var address = URL.createObjectURL(new Blob([data], { type: "application/octet-stream" }));
    var link = varilumeLinks[path];
    if (link === undefined) {
      var item = document.createElement("li");
      link = document.createElement("a");
      link.download = path.replace(/^.*\//, "");
      link.textContent = path.startsWith(varilumeHome + "/") ? path.slice(varilumeHome.length + 1) : path;
      item.appendChild(link);
      list.appendChild(item);
      varilumeLinks[path] = link;
    } else {
      URL.revokeObjectURL(link.href);
    }
    link.href = address;
  });
  varilumeElement("nodownloads").hidden = Object.keys(varilumeLinks).length > 0;
}

// The program waits for the user after everything it does, a save
// included: the moment to look for written files. The page's state tells
// anyone watching (a test) whether the program is busy.
Module.varilumeNoteWaiting = function (waiting) {
  if (waiting) {
    varilumeListWrittenFiles();
    document.body.dataset.waits = (Number(document.body.dataset.waits) || 0) + 1;
  }
  document.body.dataset.state = waiting ? "waiting" : "busy";
};

// ---------------------------------------------------------------- the program's run

// The name the program goes by: its configuration file is varilume.cfg.
Module.thisProgram = "varilume";
Module.canvas = null;
Module.print = function (text) {
  varilumeElement("output").textContent += text + "\n";
};
Module.printErr = Module.print;
Module.onRuntimeInitialized = function () {
  FS.chdir(varilumeHome);
  varilumeKnownFiles = varilumeWorkingFiles();
};
Module.onExit = function (code) {
  varilumeListWrittenFiles();
  document.body.dataset.state = "ended";
  Module.print("The program ended (exit code " + code + "). Reload the page to start it again.");
};
