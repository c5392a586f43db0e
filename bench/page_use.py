"""The page under the hand, in Debian's headless Chromium: two minutes of
scripted use (every example loaded, dragged, scaled, its menus walked by key
and by click), with the page's tasks over 50 ms counted and the longest
named; the time from a drag move to its picture on the torus and the densest
torus (moves 16 ms apart); the first picture after navigation and the long
tasks of loading, apart from those of use; the bytes sent with gzip; how long
the page's thread is held while a large mesh is exported, by the panel (its
worker) and by the same `mesh` form run in the page's own thread. Run by
`scripts/bench page_use` on the page in build-web/ (scripts/web); the
machine's load is printed beside the figures."""

import functools
import gzip
import http.server
import json
import os
import statistics
import sys
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("VARILUME_SOURCE_DIR", SOURCE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "web"))
import page_test  # noqa: E402
from page_test import AT_K1, DENSE, MIDDLE, MOVE_MS, PAGE, Page, QuietHandler, path_across  # noqa: E402

USE_SECONDS = 120
EXAMPLES = ["torus", "sphere", "helicoid", "klein", "moebius", "saddle", "ripple"]
DRAG_MOVES = 100


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))]


def drag_delays(page, name):
    page.type("gf")
    page.type(name)
    page.send("keys", keys=["Enter"])
    page.type("e")
    delays = page.send("moves", points=path_across(MIDDLE, (MIDDLE[0] + 150, MIDDLE[1] + 60), DRAG_MOVES),
                       every=MOVE_MS, button=True)["delays"]
    shown = [d for d in delays if d is not None]
    return "median %.0f ms, 95th percentile %.0f ms (%d of %d moves shown)" % (
        statistics.median(shown), percentile(shown, 0.95), len(shown), len(delays))


def scripted_use(page):
    """Two minutes of use; every task over 50 ms meanwhile."""
    tasks = []
    end = time.monotonic() + USE_SECONDS
    while time.monotonic() < end:
        for name in EXAMPLES:
            page.type("gf")
            page.type(name)
            page.send("keys", keys=["Enter"])
            page.type("e")
            page.send("moves", points=path_across(MIDDLE, (MIDDLE[0] + 80, MIDDLE[1] - 30), 30), every=MOVE_MS,
                      button=True)
            page.send("wheel", x=MIDDLE[0], y=MIDDLE[1], deltaY=-100)
            page.send("keys", keys=["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft"])
            page.send("moves", points=path_across((100, 100), (560, 300), 20), every=MOVE_MS)
            page.send("click", x=page_test.GET_FUNCTION_ROW[0], y=page_test.GET_FUNCTION_ROW[1])
            page.type("e")
            tasks += page.send("longtasks")["tasks"]
            if time.monotonic() >= end:
                break
    return tasks


# Large exports of the mesh panel: about 96 MB of glTF, 100 MB of STL.
LARGE_EXPORTS = [
    {"mesh-input": "torus.fun", "mesh-format": "glb", "mesh-nu": "1000", "mesh-nv": "1000", "mesh-closed": "",
     "mesh-normals": True, "mesh-thicken": "0.05", "mesh-mm": ""},
    {"mesh-input": "torus.fun", "mesh-format": "stl", "mesh-nu": "1000", "mesh-nv": "1000", "mesh-closed": "",
     "mesh-normals": False, "mesh-thicken": "", "mesh-mm": ""},
]

# Runs an export with the panel's fields, by the panel or in the page's own
# thread (the form called straight, then the written files listed, as the
# panel did before it had a worker), while the page counts the gaps between
# its frames; then the export's time, the longest gap and the long tasks.
EXPORT_HELD = """(async (fields, inPage) => {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  document.getElementById("mesh-input").dispatchEvent(new Event("focus"));
  for (const [id, value] of Object.entries(fields)) {
    const field = document.getElementById(id);
    if (field.type === "checkbox") field.checked = value; else field.value = value;
  }
  await pause(500);
  window.varilumeLongTasks.splice(0);
  const gaps = { longest: 0, last: performance.now(), running: true };
  const frame = (now) => {
    gaps.longest = Math.max(gaps.longest, now - gaps.last);
    gaps.last = now;
    if (gaps.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const start = performance.now();
  let said;
  if (inPage) {
    const words = varilumeMeshArguments();
    const lines = allocateUTF8(words.lines);
    const status = Module._VarilumePageMesh(lines);
    Module._free(lines);
    varilumeListWrittenFiles();
    said = status === 0 ? words.output + " written" : "not written";
  } else {
    document.getElementById("mesh-export").click();
    while (document.getElementById("mesh").hasAttribute("aria-busy")) await pause(10);
    said = document.getElementById("mesh-said").textContent;
  }
  const seconds = (performance.now() - start) / 1000;
  // The storage's own work and the long tasks are reported a moment later.
  await pause(1000);
  gaps.running = false;
  return { said: said, seconds: seconds, longestGap: gaps.longest,
           longestTask: Math.max(0, ...window.varilumeLongTasks.map((t) => t.duration)) };
})(%s, %s)"""


def export_held(page, fields, in_page):
    page.send("open", width=AT_K1[0], height=AT_K1[1])
    return page.send("evaluate", code=EXPORT_HELD % (json.dumps(fields), json.dumps(in_page)))["value"]


def large_exports(page):
    for fields in LARGE_EXPORTS:
        what = "%s x %s %s%s%s" % (fields["mesh-nu"], fields["mesh-nv"], fields["mesh-format"],
                                   " with normals" if fields["mesh-normals"] else "",
                                   " thickened" if fields["mesh-thicken"] else "")
        for way, in_page in [("in the page's thread", True), ("by the panel's worker", False)]:
            held = export_held(page, fields, in_page)
            longest = ("its longest task %.0f ms" % held["longestTask"] if held["longestTask"] > 0
                       else "no task over 50 ms")
            print("export of %s %s: %s in %.1f s; the page's thread: %s, the longest gap between frames %.0f ms"
                  % (what, way, held["said"], held["seconds"], longest, held["longestGap"]))


def main():
    if page_test.missing_pieces():
        sys.exit("page_use: " + page_test.missing_pieces())
    handler = functools.partial(QuietHandler, directory=PAGE)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    page = Page("http://127.0.0.1:%d/index.html" % server.server_address[1])
    print("load average before: %.1f %.1f %.1f" % os.getloadavg())

    firsts = []
    for _ in range(5):
        page.send("open", width=AT_K1[0], height=AT_K1[1])
        firsts.append(page.send("evaluate", code="varilumePictures[0].time")["value"])
    print("first picture after navigation: median %.0f ms of %d loads" % (statistics.median(firsts), len(firsts)))
    # The page's tasks are reported a moment after they end.
    page.send("cpu", ms=500)
    loading = page.send("longtasks")["tasks"]
    print("loading (the last of them): %s" % ", ".join("a task of %.0f ms" % t["duration"] for t in loading))

    tasks = scripted_use(page)
    longest = max((t["duration"] for t in tasks), default=0)
    print("long tasks over %d s of scripted use: %d over 50 ms, the longest %.0f ms" % (USE_SECONDS, len(tasks), longest))

    print("torus, drag move to its picture: " + drag_delays(page, "torus"))
    directory = page_test.fresh_dir()
    with open(os.path.join(directory, "dense.fun"), "w") as f:
        f.write(DENSE)
    page.send("upload", path=os.path.join(directory, "dense.fun"))
    print("densest torus, drag move to its picture: " + drag_delays(page, "dense"))

    large_exports(page)

    sent = 0
    for name in ["index.html", "index.js", "index.wasm", "index.data"]:
        with open(os.path.join(PAGE, name), "rb") as f:
            sent += len(gzip.compress(f.read(), 9))
    print("bytes sent with gzip -9: %d" % sent)
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())
    page.close()
    server.shutdown()


if __name__ == "__main__":
    main()
