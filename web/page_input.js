// The page's keys, mouse and touch, and the typing box, each turned into
// events of the program's queue (web/page.js).

// ---------------------------------------------------------------- keys

// Keys the browser keeps for itself: reload, full screen, developer tools,
// find, the address bar, print, close.
var VarilumeBrowserKeys = ["F5", "F11", "F12"];
var VarilumeBrowserCtrlLetters = ["KeyR", "KeyF", "KeyL", "KeyP", "KeyW", "KeyT", "KeyN"];

function varilumeBrowserKey(event) {
  if (VarilumeBrowserKeys.indexOf(event.key) >= 0) return true;
  return event.ctrlKey && VarilumeBrowserCtrlLetters.indexOf(event.code) >= 0;
}

// Keys go to the program when the canvas has focus, or nothing of the page
// has (a click on the page's background); the page's own controls keep
// theirs, and Tab moves between them.
function varilumeKeyForProgram(event) {
  var target = event.target;
  var free = target === varilumeElement("canvas") || target === document.body || target === document.documentElement;
  return free && !event.metaKey && event.key !== "Tab" && !varilumeBrowserKey(event);
}

function varilumeQueueKey(key, code, alt, ctrl) {
  varilumeQueue({ kind: VarilumeEvent.key, fields: [alt ? 1 : 0, ctrl ? 1 : 0], key: key, code: code });
}

document.addEventListener("keydown", function (event) {
  if (!varilumeKeyForProgram(event)) return;
  // The browser's own Ctrl shortcuts stay, but for the letters the program reads.
  if (event.ctrlKey && !/^Key[A-Z]$/.test(event.code)) return;
  event.preventDefault();
  varilumeQueueKey(event.key, event.code, event.altKey, event.ctrlKey);
});

// The typing box, for a phone's on-screen keyboard (which gives no key
// events a program can read, only the text typed): what is typed goes to the
// program as keys, and the box stays empty.
function varilumeSetUpTyping() {
  var box = varilumeElement("typing");
  box.addEventListener("input", function () {
    Array.from(box.value).forEach(function (character) {
      varilumeQueueKey(character, "", false, false);
    });
    box.value = "";
  });
  box.addEventListener("keydown", function (event) {
    if (["Enter", "Escape", "Backspace", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"].indexOf(event.key) < 0) return;
    event.preventDefault();
    varilumeQueueKey(event.key, event.code, false, false);
  });
  Array.prototype.forEach.call(document.querySelectorAll("#typingkeys button"), function (button) {
    button.addEventListener("click", function () {
      varilumeQueueKey(button.dataset.key, "", false, false);
    });
  });
}

// ---------------------------------------------------------------- mouse and touch

// The screen pixel under a point of the page, from the canvas's place and
// shown size (the program clamps it to the screen).
function varilumeScreenPixel(clientX, clientY) {
  var rect = varilumeElement("canvas").getBoundingClientRect();
  return [Math.floor((clientX - rect.left) * varilumeScreen.width / Math.max(rect.width, 1)),
          Math.floor((clientY - rect.top) * varilumeScreen.height / Math.max(rect.height, 1))];
}

// down: 1 pressed, 0 let go, -1 a move.
function varilumeQueueMouse(clientX, clientY, button, down) {
  var pixel = varilumeScreenPixel(clientX, clientY);
  varilumeQueue({ kind: VarilumeEvent.mouse, fields: [pixel[0], pixel[1], button, down] });
}

function varilumeQueueWheel(steps) {
  if (steps !== 0) varilumeQueue({ kind: VarilumeEvent.wheel, fields: [steps] });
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
  varilumeQueueWheel(-steps);
}

// Mouse buttons held down over the canvas; moves and releases elsewhere
// count for them, so a drag that leaves the canvas still ends.
var varilumeHeld = 0;

// Fingers on the canvas by pointer id, where each is. One finger is held
// back until it is seen to drag (then it is the left button, pressed where
// it came down) or to tap (a click); two fingers pinch, and each step of
// their spread by WheelScaleStep is a step of the wheel.
var varilumeFingers = {};
var varilumeTouch = { pressed: false, start: null, pinch: null, steps: 0 };
var TouchDragPixels = 6;
var PinchStep = 1.1;

function varilumeFingerCount() {
  return Object.keys(varilumeFingers).length;
}

function varilumeTouchDown(event) {
  varilumeFingers[event.pointerId] = [event.clientX, event.clientY];
  var count = varilumeFingerCount();
  if (count === 1) {
    varilumeTouch = { pressed: false, start: [event.clientX, event.clientY], pinch: null, steps: 0 };
    return;
  }
  if (varilumeTouch.pressed) {
    var first = varilumeTouch.start;
    varilumeQueueMouse(first[0], first[1], 0, 0);
    varilumeTouch.pressed = false;
  }
  if (count === 2) {
    var points = Object.values(varilumeFingers);
    varilumeTouch.pinch = Math.hypot(points[0][0] - points[1][0], points[0][1] - points[1][1]);
    varilumeTouch.steps = 0;
    var middle = [(points[0][0] + points[1][0]) / 2, (points[0][1] + points[1][1]) / 2];
    varilumeQueueMouse(middle[0], middle[1], 0, -1);
  }
}

function varilumeTouchMove(event) {
  if (varilumeFingers[event.pointerId] === undefined) return;
  varilumeFingers[event.pointerId] = [event.clientX, event.clientY];
  var points = Object.values(varilumeFingers);
  if (points.length === 2 && varilumeTouch.pinch !== null) {
    var spread = Math.hypot(points[0][0] - points[1][0], points[0][1] - points[1][1]);
    var steps = Math.round(Math.log(spread / Math.max(varilumeTouch.pinch, 1)) / Math.log(PinchStep));
    varilumeQueueWheel(steps - varilumeTouch.steps);
    varilumeTouch.steps = steps;
    return;
  }
  if (points.length !== 1 || varilumeTouch.pinch !== null) return;
  var start = varilumeTouch.start;
  if (!varilumeTouch.pressed) {
    if (Math.hypot(event.clientX - start[0], event.clientY - start[1]) < TouchDragPixels) return;
    varilumeQueueMouse(start[0], start[1], 0, -1);
    varilumeQueueMouse(start[0], start[1], 0, 1);
    varilumeTouch.pressed = true;
  }
  varilumeQueueMouse(event.clientX, event.clientY, 0, -1);
}

function varilumeTouchUp(event) {
  if (varilumeFingers[event.pointerId] === undefined) return;
  delete varilumeFingers[event.pointerId];
  if (varilumeFingerCount() > 0) return;
  if (varilumeTouch.pressed) {
    varilumeQueueMouse(event.clientX, event.clientY, 0, 0);
  } else if (varilumeTouch.pinch === null && event.type === "pointerup") {
    var start = varilumeTouch.start;
    varilumeQueueMouse(start[0], start[1], 0, -1);
    varilumeQueueMouse(start[0], start[1], 0, 1);
    varilumeQueueMouse(start[0], start[1], 0, 0);
  }
  varilumeTouch = { pressed: false, start: null, pinch: null, steps: 0 };
}

function varilumeSetUpPointer() {
  var canvas = varilumeElement("canvas");
  canvas.addEventListener("pointerdown", function (event) {
    event.preventDefault();
    canvas.focus();
    if (event.pointerType === "touch") {
      varilumeTouchDown(event);
      return;
    }
    varilumeHeld |= 1 << event.button;
    varilumeQueueMouse(event.clientX, event.clientY, event.button, 1);
  });
  canvas.addEventListener("contextmenu", function (event) {
    event.preventDefault();
  });
  canvas.addEventListener("wheel", varilumeWheel, { passive: false });
  document.addEventListener("pointermove", function (event) {
    if (event.pointerType === "touch") varilumeTouchMove(event);
    else if (event.target === canvas || varilumeHeld !== 0) varilumeQueueMouse(event.clientX, event.clientY, 0, -1);
  });
  ["pointerup", "pointercancel"].forEach(function (kind) {
    document.addEventListener(kind, function (event) {
      if (event.pointerType === "touch") {
        varilumeTouchUp(event);
        return;
      }
      if ((varilumeHeld & (1 << event.button)) === 0) return;
      varilumeHeld &= ~(1 << event.button);
      varilumeQueueMouse(event.clientX, event.clientY, event.button, 0);
    });
  });
}
