// The mesh panel's exporter (put before the program's own script in the
// build of index.mesh.js, web/page.cmake): the program again, in a Web Worker
// of its own, so that a large mesh is made while the page goes on answering.
// It takes one export at a time from web/mesh_panel.js:
//   page to worker: { directory, lines, files: [{ name, data }] }  the
//     working directory, the arguments of `mesh` one to a line, and the files
//     the form reads (the function file, its matrix file, the configuration)
//   worker to page: { say: TEXT } for every line the program prints, then
//     { status, files: [{ name, data, copy }] }: the form's exit status and
//     every file it wrote, its bytes handed over with their download copy
//     (web/page_store.js), kept in the browser's storage already; or
//     { stopped: REASON } when the program stopped short
// Everything a large file costs beyond its handing over is done here, off
// the page's thread. The file system holds an export's files only while it runs.

// Exports sent before the program was ready, oldest first.
var varilumeWaitingExports = [];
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
  varilumeWaitingExports.splice(0).forEach(varilumeExport);
};

onmessage = function (event) {
  if (varilumeReady) varilumeExport(event.data);
  else varilumeWaitingExports.push(event.data);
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

function varilumeClearDirectory() {
  Object.keys(varilumeDirectoryFiles()).forEach(function (name) { FS.unlink(name); });
}

function varilumeExport(job) {
  FS.mkdirTree(job.directory);
  FS.chdir(job.directory);
  varilumeClearDirectory();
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
  varilumeClearDirectory();
  varilumeOpenStore(function (database) {
    written.forEach(function (file) {
      file.copy = varilumeDownloadCopy(file.data);
      if (database !== null) varilumeKeepRecord(database, varilumePath(job.directory, file.name), file.data, true);
    });
    // The bytes are handed over, not copied.
    postMessage({ status: status, files: written }, written.map(function (file) { return file.data.buffer; }));
  });
}
