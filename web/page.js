// The page's side of the program (put before the program's own script, with
// web/page_input.js and web/page_files.js after it): the event queue the
// program takes at its input tests, the canvas and its layout, the square
// wave of the speaker, and loading and the program's end. The elements are
// those of web/shell.html.

// The program's working directory; the examples and the help file are there
// from the start.
var varilumeHome = "/varilume";

function varilumeElement(id) {
  return document.getElementById(id);
}

// ---------------------------------------------------------------- the event queue

// The kinds of event, numbered as the program's EventKind numbers them.
var VarilumeEvent = { key: 1, mouse: 2, resize: 3, wheel: 4 };

// Events waiting for the program, oldest first, and the wake-up of a
// program that sleeps until one comes (null when it does not sleep).
var varilumeEvents = [];
var varilumeWakeUp = null;
var varilumeWakeTimer = null;
// How many events the program has taken: a picture shown after the Nth was
// taken shows what the first N did (a test measures the delay by it).
var varilumeEventsTaken = 0;

// Winds the program up again after a wait. Its end (Quit) unwinds it with an
// ExitStatus, which is how it stops, not a fault.
function varilumeResume(wakeUp) {
  try {
    wakeUp();
  } catch (error) {
    if (!(error instanceof ExitStatus)) throw error;
  }
}

function varilumeQueue(event) {
  event.time = performance.now();
  varilumeEvents.push(event);
  if (varilumeWakeUp !== null) {
    var wakeUp = varilumeWakeUp;
    varilumeWakeUp = null;
    clearTimeout(varilumeWakeTimer);
    varilumeResume(wakeUp);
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
    varilumeResume(wakeUp);
  }, milliseconds);
};

// A message the page posts to itself comes back as soon as the browser has
// run what waits before it, without the minimum delay of a timeout.
var varilumeHandBackChannel = new MessageChannel();
var varilumeHandBackResume = null;
varilumeHandBackChannel.port1.onmessage = function () {
  var resume = varilumeHandBackResume;
  varilumeHandBackResume = null;
  if (resume !== null) varilumeResume(resume);
};

Module.varilumeHandBack = function (wakeUp) {
  varilumeHandBackResume = wakeUp;
  varilumeHandBackChannel.port2.postMessage(0);
};

Module.varilumeTakeEvent = function (fields, key, code, nameSize) {
  var event = varilumeEvents.shift();
  if (event === undefined) return 0;
  ++varilumeEventsTaken;
  for (var i = 0; i < event.fields.length; ++i) HEAP32[(fields >> 2) + i] = event.fields[i];
  stringToUTF8(event.key || "", key, nameSize);
  stringToUTF8(event.code || "", code, nameSize);
  return event.kind;
};

// ---------------------------------------------------------------- the canvas

// The screen's size in pixels, told by every picture shown.
var varilumeScreen = { width: 640, height: 480 };
// The layout chosen last: the canvas's size in CSS pixels, the K of the
// picture it shows, and whether the browser scales that picture down.
var varilumeLayout = { width: 640, height: 480, k: 1, smooth: false };
// The side panel's least width, and the screens too narrow to have it
// beside the canvas (as web/shell.html's style sheet says them).
var VarilumePanelWidth = 260;
var VarilumeNarrow = "(max-width: 959px)";
// When each picture was shown and how many events had been taken by then.
var varilumePictures = [];

// Where a whole multiple of the screen at least as large as the screen in
// CSS pixels fits the room, the canvas is the largest such, each of the
// picture's pixels one pixel of the display, so that lines and text stay
// sharp. Where none fits (a phone, a narrow window), the canvas fills the
// room and shows the picture at the smallest K that covers it, scaled down
// smoothly: a blocky scale by a factor that is not whole garbles the text.
function varilumeChooseLayout() {
  // Beside the side panel, the canvas may take all but the panel's least
  // width; on a narrow screen the panel goes below it.
  var main = document.querySelector("main");
  var style = getComputedStyle(main);
  var beside = window.matchMedia(VarilumeNarrow).matches ? 0 : VarilumePanelWidth + parseFloat(style.columnGap);
  var ratio = window.devicePixelRatio || 1;
  var top = varilumeElement("screen").getBoundingClientRect().top + window.scrollY;
  // The typing box stays in sight below the canvas.
  var below = varilumeElement("typingkeys").offsetHeight + 8;
  var roomWidth = Math.max(1, main.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - beside);
  var roomHeight = Math.max(120, window.innerHeight - top - below - 8);
  var screen = varilumeScreen;
  var whole = Math.floor(Math.min(roomWidth * ratio / screen.width, roomHeight * ratio / screen.height));
  if (whole >= ratio) {
    var k = Math.min(8, whole);
    return { width: k * screen.width / ratio, height: k * screen.height / ratio, k: k, smooth: false };
  }
  var width = Math.min(roomWidth, roomHeight * screen.width / screen.height);
  return { width: width, height: width * screen.height / screen.width,
           k: Math.max(1, Math.min(8, Math.ceil(width * ratio / screen.width))), smooth: true };
}

function varilumeFitCanvas() {
  var canvas = varilumeElement("canvas");
  varilumeLayout = varilumeChooseLayout();
  canvas.style.width = varilumeLayout.width + "px";
  canvas.style.height = varilumeLayout.height + "px";
  canvas.classList.toggle("smooth", varilumeLayout.smooth);
}

// What the screen says, read out by a screen reader: the texts drawn since
// the program last waited, the same ones again not twice.
Module.varilumeSay = function (texts) {
  var said = varilumeElement("said");
  var text = texts.trim().split("\n").join(". ");
  if (said.textContent !== text) said.textContent = text;
};

// The K of the layout for a screen of width x height (the adapter's).
Module.varilumeFitScale = function (width, height) {
  if (varilumeScreen.width !== width || varilumeScreen.height !== height) {
    varilumeScreen.width = width;
    varilumeScreen.height = height;
    varilumeFitCanvas();
  }
  return varilumeLayout.k;
};

Module.varilumeShowPicture = function (rgba, width, height, screenWidth, screenHeight) {
  var canvas = varilumeElement("canvas");
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  Module.varilumeFitScale(screenWidth, screenHeight);
  var context = canvas.getContext("2d");
  var image = context.createImageData(width, height);
  image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  context.putImageData(image, 0, 0);
  varilumePictures.push({ time: performance.now(), taken: varilumeEventsTaken });
  if (varilumePictures.length > 2000) varilumePictures.splice(0, 1000);
};

// ---------------------------------------------------------------- the speaker

// Browsers let a page make sound only after the user did something on it.
// The sound starts at the first tone after that, not at the first key: the
// browser takes a good part of a frame to set it up, which a tone hides and
// a drag or a menu would show.
var varilumeAudio = null;
var varilumeOscillator = null;
var varilumeTonesSounded = [];

function varilumeStartSound() {
  if (varilumeAudio !== null || typeof AudioContext === "undefined") return;
  if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
  varilumeAudio = new AudioContext();
}

Module.varilumeSetTone = function (frequency) {
  if (varilumeOscillator !== null) {
    varilumeOscillator.stop();
    varilumeOscillator = null;
  }
  if (frequency > 0) varilumeStartSound();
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

// ---------------------------------------------------------------- loading and the program's run

// The progress line while the program and its files load, by part.
var varilumeProgress = { program: "", data: "" };

function varilumeShowProgress() {
  var parts = [varilumeProgress.program, varilumeProgress.data].filter(function (part) { return part !== ""; });
  varilumeElement("progress").textContent = parts.length > 0 ? "Loading " + parts.join(", ") + "..." : "";
}

function varilumeKilobytes(bytes) {
  return Math.round(bytes / 1024) + " KB";
}

// A part that cannot be loaded leaves the page without a program: the
// reason is shown where the picture would be.
function varilumeFail(text) {
  var failure = varilumeElement("failure");
  failure.textContent = text;
  failure.hidden = false;
  varilumeElement("progress").textContent = "";
  document.body.dataset.state = "failed";
}

// The program's WebAssembly, fetched by the page so that its progress shows
// and a failure says why.
Module.instantiateWasm = function (imports, receiveInstance) {
  var file = "index.wasm";
  fetch(file, { credentials: "same-origin" }).then(function (response) {
    if (!response.ok) throw new Error("the server answered " + response.status + " " + response.statusText);
    var total = Number(response.headers.get("Content-Length")) || 0;
    var reader = response.body.getReader();
    var chunks = [];
    var loaded = 0;
    function read() {
      return reader.read().then(function (part) {
        if (part.done) return;
        chunks.push(part.value);
        loaded += part.value.length;
        varilumeProgress.program = "the program " + varilumeKilobytes(loaded) + (total > 0 ? " of " + varilumeKilobytes(total) : "");
        varilumeShowProgress();
        return read();
      });
    }
    return read().then(function () {
      var bytes = new Uint8Array(loaded);
      var offset = 0;
      chunks.forEach(function (chunk) {
        bytes.set(chunk, offset);
        offset += chunk.length;
      });
      return WebAssembly.instantiate(bytes, imports);
    });
  }).then(function (result) {
    varilumeProgress.program = "";
    varilumeShowProgress();
    receiveInstance(result.instance, result.module);
  }, function (error) {
    varilumeFail("The program (" + file + ") could not be loaded: " + (error && error.message || error) +
                 ". Reload the page to try again.");
  });
  return {};
};

// The examples and the help file come in one data file, whose loader tells
// its progress here and throws when it fails.
Module.setStatus = function (text) {
  var parts = /^Downloading data\.\.\. \((\d+)\/(\d+)\)/.exec(text);
  varilumeProgress.data = parts !== null
    ? "the examples and help " + varilumeKilobytes(Number(parts[1])) + " of " + varilumeKilobytes(Number(parts[2])) : "";
  varilumeShowProgress();
};

window.addEventListener("error", function (event) {
  if (document.body.dataset.state !== "loading") return;
  var reason = event.error && event.error.message || event.message;
  varilumeFail((/index\.data/.test(reason) ? "The examples and help (index.data) could not be loaded: "
                                           : "The page could not start: ") + reason + ". Reload the page to try again.");
});

Module.onAbort = function (what) {
  varilumeFail("The program stopped: " + what + ". Reload the page to start it again.");
};

// The name the program goes by: its configuration file is varilume.cfg.
Module.thisProgram = "varilume";
Module.canvas = null;
Module.print = function (text) {
  varilumeElement("output").textContent += text + "\n";
};
Module.printErr = Module.print;
Module.preRun = (Module.preRun || []).concat([varilumeReadStored]);
Module.onRuntimeInitialized = function () {
  FS.chdir(varilumeHome);
  Object.keys(varilumeWorkingFiles()).forEach(function (path) {
    varilumeShipped[path] = FS.readFile(path);
  });
  varilumeRestoreStored();
  varilumeKnownFiles = varilumeWorkingFiles();
  varilumeElement("progress").textContent = "";
  document.body.dataset.state = "busy";
};
Module.onExit = function (code) {
  varilumeListWrittenFiles();
  document.body.dataset.state = "ended";
  Module.print("The program ended (exit code " + code + ").");
  var again = varilumeElement("again");
  again.hidden = false;
  again.focus();
};

// The page is set up once its elements are there.
window.addEventListener("load", function () {
  varilumeSetUpPointer();
  varilumeSetUpTyping();
  window.addEventListener("resize", function () {
    varilumeFitCanvas();
    varilumeQueue({ kind: VarilumeEvent.resize, fields: [] });
  });
  varilumeFitCanvas();
  varilumeSetUpFiles();
  varilumeElement("canvas").focus();
});
