// The mesh panel's exporter (put before the program's own script in the
// build of index.mesh.js, web/page.cmake): the program again, in a Web Worker
// of its own, so that a large mesh is made while the page goes on answering.
// A worker makes one export for web/mesh_panel.js, which then ends it, and
// with it the memory a large mesh took:
//   page to worker: { directory, lines, files: [{ name, data }] }  the
//     working directory, the arguments of `mesh` one to a line, and the files
//     the form reads (the function file, its matrix file, the configuration)
//   worker to page: { say: TEXT } for every line the program prints, then
//     { status, files: [{ name, data, copy }] }: the form's exit status and
//     every file it wrote, its bytes handed over with their download copy
//     (web/page_store.js), kept in the browser's storage already; or
//     { stopped: REASON } when the program stopped short
// Everything a large file costs beyond its handing over is done here, off
// the page's thread.

// The export sent before the program was ready, or null.
var varilumeWaitingExport = null;
var varilumeReady = false;

Module.print = function (text) {
  postMessage({ say: text });
};
Module.printErr = Module.print;
Module.onAbort = function (what) {
  postMessage({ stopped: String(what) });
};
Module.onRuntimeInitialized = function () {
  varilumeReady = true;
  if (varilumeWaitingExport !== null) varilumeExport(varilumeWaitingExport);
};

onmessage = function (event) {
  if (varilumeReady) varilumeExport(event.data);
  else varilumeWaitingExport = event.data;
};

// The regular files of the working directory, by name, with their nodes: a
// file the program writes is a new node put in the old one's place.
function varilumeDirectoryFiles() {
  var files = {};
  FS.readdir(".").forEach(function (name) {
    var node = FS.lookupPath(name).node;
    if (FS.isFile(node.mode)) files[name] = { node: node, time: node.timestamp };
  });
  return files;
}

function varilumeExport(job) {
  FS.mkdirTree(job.directory);
  FS.chdir(job.directory);
  job.files.forEach(function (file) { FS.writeFile(file.name, file.data); });
  var handed = varilumeDirectoryFiles();
  var lines = allocateUTF8(job.lines);
  var status = Module._VarilumePageMesh(lines);
  Module._free(lines);
  var now = varilumeDirectoryFiles();
  var written = Object.keys(now).filter(function (name) {
    var before = handed[name];
    return before === undefined || before.node !== now[name].node || before.time !== now[name].time;
  }).sort().map(function (name) { return { name: name, data: FS.readFile(name) }; });
  written.forEach(function (file) { file.copy = varilumeDownloadCopy(file.data); });
  // The bytes are handed over, not copied, once they are kept: the page ends
  // the worker when it has them, and with it a transaction still open.
  var handOver = function () {
    postMessage({ status: status, files: written }, written.map(function (file) { return file.data.buffer; }));
  };
  varilumeOpenStore(function (database) {
    if (database === null || written.length === 0) {
      handOver();
      return;
    }
    var transaction = varilumeKeepRecords(database, written.map(function (file) {
      return { path: varilumePath(job.directory, file.name), data: file.data, written: true };
    }));
    transaction.oncomplete = transaction.onerror = transaction.onabort = handOver;
  });
}
