// The page's files: taken from the chooser or a drop, kept in the browser's
// storage, offered for download once the program has written them.

// ---------------------------------------------------------------- files

// Files as the page knows them: full path to the modification time seen
// last. A file the program writes shows up with a time of its own, gets its
// download link and is kept in the browser's storage.
var varilumeKnownFiles = {};
// Download links by full path.
var varilumeLinks = {};
// The files the page starts with (the examples, the help file), by full
// path, so that forgetting the stored files brings them back.
var varilumeShipped = {};

// Only function and matrix files are taken, under their own name without
// any directory, so a dropped file lands in the working directory and
// nowhere else. The program adds ".fun" and ".mat" to the names it is
// given, so an extension in capitals is made small: Cone.FUN loads as Cone,
// as the file listing, which takes either case, shows it.
function varilumeLoadableName(name) {
  var base = String(name).replace(/^.*[\\/]/, "");
  var parts = /^([^\u0000-\u001f]{1,200})\.(fun|mat)$/i.exec(base);
  if (parts === null || parts[1] === "." || parts[1] === "..") return null;
  return parts[1] + "." + parts[2].toLowerCase();
}

function varilumeShortName(path) {
  return path.startsWith(varilumeHome + "/") ? path.slice(varilumeHome.length + 1) : path;
}

function varilumeNote(text) {
  varilumeElement("loaded").textContent = text;
}

function varilumeTakeFiles(files) {
  Array.prototype.forEach.call(files, function (file) {
    var name = varilumeLoadableName(file.name);
    if (name === null) {
      varilumeNote(file.name + ": only .fun and .mat files are loaded");
      return;
    }
    file.arrayBuffer().then(function (buffer) {
      var path = varilumePath(FS.cwd(), name);
      var data = new Uint8Array(buffer);
      FS.writeFile(path, data);
      varilumeKnownFiles[path] = FS.stat(path).mtime.getTime();
      varilumeStore(path, data, false);
      varilumeNote(name + " is ready for Get Function");
    });
  });
}

function varilumeSetUpFiles() {
  var chooser = varilumeElement("chooser");
  chooser.addEventListener("change", function () {
    varilumeTakeFiles(chooser.files);
    chooser.value = "";
    varilumeElement("canvas").focus();
  });
  chooser.addEventListener("cancel", function () {
    varilumeElement("canvas").focus();
  });
  // A file dropped anywhere on the page is taken.
  var drop = varilumeElement("drop");
  ["dragenter", "dragover"].forEach(function (kind) {
    document.addEventListener(kind, function (event) {
      event.preventDefault();
      drop.classList.add("over");
    });
  });
  ["dragleave", "drop"].forEach(function (kind) {
    document.addEventListener(kind, function (event) {
      event.preventDefault();
      drop.classList.remove("over");
    });
  });
  document.addEventListener("drop", function (event) {
    varilumeTakeFiles(event.dataTransfer.files);
    varilumeElement("canvas").focus();
  });
  varilumeElement("forget").addEventListener("click", varilumeForgetStored);
  varilumeElement("again").addEventListener("click", function () { location.reload(); });
}

// A writer works on a hidden temporary (".NAME.PID.N.tmp") and renames it
// over its file when it is complete; a file still open for writing is not
// complete either. Neither is offered.
function varilumeComplete(path, name) {
  if (name.startsWith(".") || /\.tmp$/i.test(name)) return false;
  return !FS.streams.some(function (stream) {
    return stream && stream.path === path && (stream.flags & 3) !== 0;
  });
}

// The complete files of the program's current directory by full path, with
// their modification times.
function varilumeWorkingFiles() {
  var files = {};
  var directory = FS.cwd();
  FS.readdir(directory).forEach(function (name) {
    var path = varilumePath(directory, name);
    var stat = FS.stat(path);
    if (FS.isFile(stat.mode) && varilumeComplete(path, name)) files[path] = stat.mtime.getTime();
  });
  return files;
}

// Offers a file's download copy (web/page_store.js) by a link.
function varilumeOfferDownload(path, copy) {
  var address = URL.createObjectURL(copy);
  var link = varilumeLinks[path];
  if (link === undefined) {
    var item = document.createElement("li");
    link = document.createElement("a");
    link.download = path.replace(/^.*\//, "");
    link.textContent = varilumeShortName(path);
    // The program takes keys again once the download has started.
    link.addEventListener("click", function () {
      setTimeout(function () { varilumeElement("canvas").focus(); }, 0);
    });
    item.appendChild(link);
    varilumeElement("downloads").appendChild(item);
    varilumeLinks[path] = link;
  } else {
    URL.revokeObjectURL(link.href);
  }
  link.href = address;
  varilumeElement("nodownloads").hidden = true;
}

function varilumeDropDownload(path) {
  var link = varilumeLinks[path];
  if (link === undefined) return;
  URL.revokeObjectURL(link.href);
  link.parentNode.remove();
  delete varilumeLinks[path];
  varilumeElement("nodownloads").hidden = Object.keys(varilumeLinks).length > 0;
}

// Gives every file written since the page last looked a fresh download link
// and keeps it in the browser's storage.
function varilumeListWrittenFiles() {
  var files = varilumeWorkingFiles();
  Object.keys(files).sort().forEach(function (path) {
    if (varilumeKnownFiles[path] === files[path]) return;
    varilumeKnownFiles[path] = files[path];
    var data = FS.readFile(path);
    varilumeOfferDownload(path, varilumeDownloadCopy(data));
    varilumeStore(path, data, true);
  });
}

// A file written by the mesh panel's worker put in its place: the page takes
// over the bytes it handed over, its download copy, and its record, which
// the worker has kept in the browser's storage.
function varilumeTakeWrittenFile(path, data, copy) {
  FS.writeFile(path, data, { canOwn: true });
  varilumeKnownFiles[path] = FS.stat(path).mtime.getTime();
  varilumeKept[path] = true;
  varilumeOfferDownload(path, copy);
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

// ---------------------------------------------------------------- the browser's storage

// The records read at the start, and every path kept since, by path
// (web/page_store.js keeps them).
var varilumeStored = [];
var varilumeKept = {};

function varilumeStore(path, data, written) {
  varilumeKept[path] = true;
  varilumeOpenStore(function (database) {
    if (database !== null) varilumeKeepRecords(database, [{ path: path, data: data, written: written }]);
  });
}

// Before the program starts: the stored files are read, and written into its
// directories once the examples are there.
function varilumeReadStored() {
  addRunDependency("varilume-stored-files");
  varilumeOpenStore(function (database) {
    if (database === null) {
      removeRunDependency("varilume-stored-files");
      return;
    }
    var request = database.transaction(VarilumeStore.objects).objectStore(VarilumeStore.objects).getAll();
    request.onsuccess = function () {
      varilumeStored = request.result;
      removeRunDependency("varilume-stored-files");
    };
    request.onerror = function () { removeRunDependency("varilume-stored-files"); };
  });
}

function varilumeRestoreStored() {
  varilumeStored.forEach(function (record) {
    varilumeKept[record.path] = true;
    try {
      FS.mkdirTree(record.path.replace(/\/[^/]*$/, "") || "/");
      FS.writeFile(record.path, record.data);
      if (record.written) varilumeOfferDownload(record.path, varilumeDownloadCopy(record.data));
    } catch (error) {
      varilumeNote(varilumeShortName(record.path) + " could not be restored: " + error);
    }
  });
  if (varilumeStored.length > 0)
    varilumeNote("Kept from before: " + varilumeStored.map(function (r) { return varilumeShortName(r.path); }).join(", "));
}

function varilumeForgetStored() {
  varilumeOpenStore(function (database) {
    if (database !== null)
      database.transaction(VarilumeStore.objects, "readwrite").objectStore(VarilumeStore.objects).clear();
  });
  Object.keys(varilumeKept).forEach(function (path) {
    varilumeDropDownload(path);
    try {
      if (varilumeShipped[path] !== undefined) FS.writeFile(path, varilumeShipped[path]);
      else FS.unlink(path);
    } catch (error) {
      // Already gone.
    }
  });
  varilumeKept = {};
  varilumeKnownFiles = varilumeWorkingFiles();
  varilumeNote("The files kept in this browser are forgotten.");
  varilumeElement("canvas").focus();
}
