// Drives the page in headless Chromium for page_test.py: one JSON command a
// line on standard input, one JSON answer a line on standard output.
//   {"op": "open", "width": W, "height": H}   a fresh page of that viewport,
//                                            once the program waits for the user
//   {"op": "keys", "keys": ["g", "Alt+KeyQ"]} key presses, then the program's next wait
//   {"op": "click", "x": X, "y": Y}           a left click at screen pixel (X, Y)
//   {"op": "drag", "from": [X, Y], "to": [X, Y]}  a left-button drag between screen pixels
//   {"op": "wheel", "x": X, "y": Y, "deltaY": D}  the wheel turned by D over screen pixel (X, Y)
//   {"op": "canvas"}                          the canvas: width, height, RGBA in base64
//   {"op": "upload", "path": P}               P given to the page's file chooser
//   {"op": "download", "name": N, "dir": D}   the download link of N clicked, into D
//   {"op": "cpu", "ms": M}                    the page's task time over M idle milliseconds
//   {"op": "page"}                            the page's state, messages and links
// Every answer has "ok"; a failure gives "error" instead.
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const puppeteer = require("puppeteer-core");

const [url, chromium] = process.argv.slice(2);
const SettleTimeout = 30000;
// The whole run ends by then, whatever happens, so the test stays bounded.
const RunTimeout = 110000;
let browser = null;
let profile = null;
let page = null;
let session = null;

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

const operations = {
  async open(command) {
    if (page !== null) await page.close();
    page = await browser.newPage();
    await page.setViewport({ width: command.width, height: command.height });
    session = await page.createCDPSession();
    await session.send("Performance.enable");
    await page.goto(url, { waitUntil: "load" });
    await settle(0);
    return {};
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
    await settle(before);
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
    await page.waitForFunction((name) => document.getElementById("loaded").textContent.startsWith(name),
                               { timeout: SettleTimeout }, name);
    return {};
  },
  async download(command) {
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: command.dir });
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
