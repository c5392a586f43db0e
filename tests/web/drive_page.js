// Drives the page in headless Chromium for page_test.py: one JSON command a
// line on standard input, one JSON answer a line on standard output.
//   {"op": "open", "width": W, "height": H}   a fresh page of that viewport in storage of
//                                            its own, once the program waits for the user;
//                                            "scale": device pixel ratio, "touch": a touch
//                                            screen (a phone with "mobile"), "fail": a file
//                                            the server answers 404 for (no wait then),
//                                            "url": another address than the driver's
//   {"op": "reload"}                          the page loaded again, in the same storage;
//                                            "click": a selector whose click reloads it
//   {"op": "resize", "width": W, "height": H}  the viewport changed, then the program's next wait
//   {"op": "act", "code": C}                  C evaluated in the page, then the program's next wait
//   {"op": "keys", "keys": ["g", "Alt+KeyQ"]} key presses, then the program's next wait
//                                            (none with "nowait": keys the program does not hear)
//   {"op": "click", "x": X, "y": Y}           a left click at screen pixel (X, Y)
//   {"op": "drag", "from": [X, Y], "to": [X, Y]}  a left-button drag between screen pixels
//   {"op": "wheel", "x": X, "y": Y, "deltaY": D}  the wheel turned by D over screen pixel (X, Y)
//   {"op": "canvas"}                          the canvas: width, height, RGBA in base64
//   {"op": "upload", "path": P}               P given to the page's file chooser
//   {"op": "download", "name": N, "dir": D}   the download link of N clicked, into D
//   {"op": "cpu", "ms": M}                    the page's task time over M idle milliseconds
//   {"op": "page"}                            the page's state, messages, links, layout
//   {"op": "tap", "x": X, "y": Y}             a tap of one finger at screen pixel (X, Y)
//   {"op": "swipe", "from": [X, Y], "to": [X, Y]}  one finger drawn between screen pixels
//   {"op": "pinch", "x": X, "y": Y, "from": D, "to": D}  two fingers about (X, Y) spread
//                                            from D to D CSS pixels apart
//   {"op": "evaluate", "code": C}             the value of the expression C in the page
//   {"op": "moves", "points": [[X, Y]...], "button": B, "every": MS}  pointer moves from
//                                            the page's own timer, MS apart, with the left
//                                            button held throughout when B: the time each
//                                            was due and when its picture was shown
//   {"op": "longtasks"}                       the page's tasks over 50 ms since the last ask
//   {"op": "console"}                         console errors and warnings, failed requests
// Every answer has "ok"; a failure gives "error" instead.
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const puppeteer = require("puppeteer-core");

const [url, chromium] = process.argv.slice(2);
const SettleTimeout = 30000;
// The whole run ends by then, whatever happens, so the test stays bounded.
const RunTimeout = 280000;
let browser = null;
let profile = null;
let page = null;
let session = null;
let context = null;
// What the page said on its console, and the requests that failed.
let complaints = [];

async function launch() {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), "varilume-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: args,
                                     ignoreDefaultArgs: ["--user-data-dir"] });
}

// Waits until the program waits for the user with every event taken, after
// the wait counted before the input was given.
async function settle(waitsBefore) {
  await page.waitForFunction(
    (before) => document.body.dataset.state === "ended" ||
      (document.body.dataset.state === "waiting" && window.varilumeEvents.length === 0 &&
       Number(document.body.dataset.waits || 0) > before),
    { timeout: SettleTimeout, polling: 20 }, waitsBefore);
}

async function waits() {
  return page.evaluate(() => Number(document.body.dataset.waits || 0));
}

// A whole page point on screen pixel (x, y): the browser gives a mouse
// event whole CSS pixels, and the page takes the screen pixel under it.
async function pagePoint(x, y) {
  return page.evaluate((x, y) => {
    const rect = document.getElementById("canvas").getBoundingClientRect();
    const screen = window.varilumeScreen;
    const inside = (start, size, pixels, wanted) => {
      const middle = start + (wanted + 0.5) * size / pixels;
      for (const point of [Math.round(middle), Math.floor(middle), Math.ceil(middle)])
        if (Math.floor((point - start) * pixels / size) === wanted) return point;
      return middle;
    };
    return [inside(rect.left, rect.width, screen.width, x), inside(rect.top, rect.height, screen.height, y)];
  }, x, y);
}

// Every task of the page over 50 ms, from its first moment.
function watchLongTasks() {
  window.varilumeLongTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries())
      window.varilumeLongTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
}

// A touch of the given points (CSS pixels of the page), as the touch screen gives it.
async function touch(type, points) {
  await session.send("Input.dispatchTouchEvent", {
    type: type, touchPoints: points.map(([x, y], id) => ({ x: x, y: y, id: id })),
  });
}

async function pause(ms) {
  await new Promise((resolve) => setTimeout(resolve, ms));
}

const operations = {
  async open(command) {
    if (page !== null) await page.close();
    if (context !== null) await context.close();
    context = await browser.createBrowserContext();
    page = await context.newPage();
    complaints = [];
    page.on("console", (message) => {
      if (message.type() === "error" || message.type() === "warn") complaints.push(message.type() + ": " + message.text());
    });
    page.on("pageerror", (error) => complaints.push("page error: " + error.message));
    page.on("requestfailed", (request) => complaints.push("request failed: " + request.url()));
    page.on("response", (response) => {
      if (response.status() >= 400) complaints.push("HTTP " + response.status() + ": " + response.url());
    });
    await page.setViewport({ width: command.width, height: command.height, deviceScaleFactor: command.scale || 1,
                             hasTouch: !!command.touch, isMobile: !!command.mobile });
    await page.evaluateOnNewDocument(watchLongTasks);
    if (command.fail) {
      await page.setRequestInterception(true);
      page.on("request", (request) => {
        if (request.url().endsWith("/" + command.fail)) request.respond({ status: 404, body: "" });
        else request.continue();
      });
    }
    session = await page.createCDPSession();
    await session.send("Performance.enable");
    await page.goto(command.url || url, { waitUntil: "load" });
    if (command.fail) {
      await page.waitForFunction(() => document.body.dataset.state === "failed", { timeout: SettleTimeout });
      return {};
    }
    await settle(0);
    return {};
  },
  async reload(command) {
    if (command.click) await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click(command.click)]);
    else await page.reload({ waitUntil: "load" });
    await settle(0);
    return {};
  },
  async resize(command) {
    const before = await waits();
    await page.setViewport({ width: command.width, height: command.height });
    await settle(before);
    return {};
  },
  async act(command) {
    const before = await waits();
    await page.evaluate(command.code);
    await settle(before);
    return {};
  },
  async tap(command) {
    const before = await waits();
    const [x, y] = await pagePoint(command.x, command.y);
    await touch("touchStart", [[x, y]]);
    await touch("touchEnd", []);
    await settle(before);
    return {};
  },
  async swipe(command) {
    const before = await waits();
    const [x1, y1] = await pagePoint(command.from[0], command.from[1]);
    const [x2, y2] = await pagePoint(command.to[0], command.to[1]);
    await touch("touchStart", [[x1, y1]]);
    for (let i = 1; i <= 10; ++i) {
      await touch("touchMove", [[x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10]]);
      await pause(16);
    }
    await touch("touchEnd", []);
    await settle(before);
    return {};
  },
  async pinch(command) {
    const before = await waits();
    const [x, y] = await pagePoint(command.x, command.y);
    const fingers = (d) => [[x - d / 2, y], [x + d / 2, y]];
    await touch("touchStart", [fingers(command.from)[0]]);
    await touch("touchStart", fingers(command.from));
    for (let i = 1; i <= 10; ++i) {
      await touch("touchMove", fingers(command.from + (command.to - command.from) * i / 10));
      await pause(16);
    }
    await touch("touchEnd", []);
    await settle(before);
    return {};
  },
  async evaluate(command) {
    return { value: await page.evaluate(command.code) };
  },
  async moves(command) {
    const before = await waits();
    const points = [];
    for (const [x, y] of command.points) points.push(await pagePoint(x, y));
    const shown = await page.evaluate((points, button, every) => new Promise((resolve) => {
      const canvas = document.getElementById("canvas");
      const pointer = (type, [x, y]) => canvas.dispatchEvent(
        new PointerEvent(type, { clientX: x, clientY: y, button: 0, buttons: button ? 1 : 0, pointerType: "mouse",
                                 bubbles: true, cancelable: true }));
      if (button) pointer("pointerdown", points[0]);
      const due = [];
      const taken = [];
      const start = performance.now();
      let next = 0;
      const step = () => {
        const now = performance.now();
        while (next < points.length && now >= start + next * every) {
          due.push(start + next * every);
          pointer("pointermove", points[next]);
          taken.push(window.varilumeEventsTaken + window.varilumeEvents.length);
          ++next;
        }
        if (next < points.length) {
          setTimeout(step, Math.max(0, start + next * every - performance.now()));
          return;
        }
        if (button) pointer("pointerup", points[points.length - 1]);
        // Each move's picture: the first shown once the program had taken
        // it (a move may change nothing on the screen: none then).
        const end = performance.now() + 3000;
        const settle = () => {
          const pictures = window.varilumePictures;
          const last = taken[taken.length - 1];
          if (!pictures.some((p) => p.taken >= last) && performance.now() < end) {
            setTimeout(settle, 20);
            return;
          }
          resolve(due.map((time, i) => {
            const picture = pictures.find((p) => p.taken >= taken[i] && p.time >= time);
            return picture === undefined ? null : picture.time - time;
          }));
        };
        settle();
      };
      step();
    }), points, !!command.button, command.every);
    await settle(before);
    return { delays: shown };
  },
  async longtasks() {
    return { tasks: await page.evaluate(() => window.varilumeLongTasks.splice(0)) };
  },
  async console() {
    return { complaints: complaints };
  },
  async keys(command) {
    const before = await waits();
    // "Alt+KeyQ" is a key pressed with Alt held.
    for (const key of command.keys) {
      const parts = key.split("+");
      const modifiers = key.length > 1 ? parts.slice(0, -1) : [];
      for (const modifier of modifiers) await page.keyboard.down(modifier);
      await page.keyboard.press(key.length > 1 ? parts[parts.length - 1] : key);
      for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
    }
    if (!command.nowait) await settle(before);
    return {};
  },
  async click(command) {
    const before = await waits();
    const [x, y] = await pagePoint(command.x, command.y);
    await page.mouse.click(x, y);
    await settle(before);
    return {};
  },
  async drag(command) {
    const before = await waits();
    const [x1, y1] = await pagePoint(command.from[0], command.from[1]);
    const [x2, y2] = await pagePoint(command.to[0], command.to[1]);
    await page.mouse.move(x1, y1);
    await page.mouse.down();
    await page.mouse.move(x2, y2, { steps: 10 });
    await page.mouse.up();
    await settle(before);
    return {};
  },
  async wheel(command) {
    const before = await waits();
    const [x, y] = await pagePoint(command.x, command.y);
    await page.mouse.move(x, y);
    await page.mouse.wheel({ deltaY: command.deltaY });
    await settle(before);
    return {};
  },
  async canvas() {
    return page.evaluate(() => {
      const canvas = document.getElementById("canvas");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (let i = 0; i < data.length; i += 0x8000)
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
    });
  },
  async upload(command) {
    const chooser = await page.$("#chooser");
    await chooser.uploadFile(command.path);
    const name = path.basename(command.path);
    // The page may write an extension in capitals small.
    await page.waitForFunction((name) => document.getElementById("loaded").textContent.toLowerCase()
                                 .startsWith(name.toLowerCase()),
                               { timeout: SettleTimeout }, name);
    return {};
  },
  async download(command) {
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: command.dir,
                                                        browserContextId: context.id });
    const link = await page.waitForSelector('#downloads a[download="' + command.name + '"]',
                                            { timeout: SettleTimeout });
    await link.click();
    const target = path.join(command.dir, command.name);
    for (let waited = 0; !fs.existsSync(target); waited += 50) {
      if (waited > SettleTimeout) throw new Error("no download of " + command.name);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return { path: target };
  },
  async cpu(command) {
    const taskTime = async () => {
      const metrics = (await session.send("Performance.getMetrics")).metrics;
      return metrics.find((m) => m.name === "TaskDuration").value;
    };
    const start = await taskTime();
    await new Promise((resolve) => setTimeout(resolve, command.ms));
    return { seconds: (await taskTime()) - start };
  },
  async page() {
    return page.evaluate(() => ({
      state: document.body.dataset.state,
      output: document.getElementById("output").textContent,
      title: document.title,
      tones: window.varilumeTonesSounded,
      links: Array.from(document.querySelectorAll("#downloads a")).map((a) => a.download),
      focus: document.activeElement && document.activeElement.id,
      said: document.getElementById("said").textContent,
      failure: document.getElementById("failure").hidden ? null : document.getElementById("failure").textContent,
      again: !document.getElementById("again").hidden,
      layout: (() => {
        const canvas = document.getElementById("canvas").getBoundingClientRect();
        const aside = document.querySelector("aside").getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, bottom: canvas.bottom, asideTop: aside.top,
                 asideLeft: aside.left, right: canvas.right, pageWidth: document.documentElement.scrollWidth,
                 viewportWidth: window.innerWidth, ratio: window.devicePixelRatio,
                 rendering: getComputedStyle(document.getElementById("canvas")).imageRendering };
      })(),
    }));
  },
};

function removeProfile() {
  if (profile !== null) fs.rmSync(profile, { recursive: true, force: true });
}

async function main() {
  setTimeout(() => {
    process.stderr.write("the page driver gives up after " + RunTimeout / 1000 + " s\n");
    if (browser !== null) browser.process().kill("SIGKILL");
    removeProfile();
    process.exit(1);
  }, RunTimeout).unref();
  await launch();
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (line.trim() === "") continue;
    const command = JSON.parse(line);
    let answer;
    try {
      answer = Object.assign({ ok: true }, await operations[command.op](command));
    } catch (error) {
      answer = { ok: false, error: String(error && error.stack || error) };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
  }
  await browser.close();
  removeProfile();
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + "\n");
  process.exit(1);
});
