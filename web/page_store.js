// What the page (web/page_files.js) and the mesh panel's worker
// (web/mesh_worker.js) both do with the page's files: their full paths, the
// copy of a file offered for download, and the browser's storage, where the
// worker keeps what it writes itself so that the page has none of its bytes
// to copy. Put before the program's own script in both builds.

// Files uploaded and written are kept in IndexedDB, one record a file: its
// full path, its bytes, and whether the program wrote it (it then gets its
// download link again after a reload).
var VarilumeStore = { database: "varilume", objects: "files" };

function varilumePath(directory, name) {
  return directory.replace(/\/$/, "") + "/" + name;
}

// A file's bytes as a download link gives them.
function varilumeDownloadCopy(data) {
  return new Blob([data], { type: "application/octet-stream" });
}

// Opens the storage for then, which gets null where there is none.
function varilumeOpenStore(then) {
  if (typeof indexedDB === "undefined") {
    then(null);
    return;
  }
  var request = indexedDB.open(VarilumeStore.database, 1);
  request.onupgradeneeded = function () {
    request.result.createObjectStore(VarilumeStore.objects, { keyPath: "path" });
  };
  request.onsuccess = function () { then(request.result); };
  request.onerror = function () { then(null); };
}

// Keeps files in the open storage, records of { path, data, written }: their
// bytes are copied before this returns; the transaction that keeps them.
function varilumeKeepRecords(database, records) {
  var transaction = database.transaction(VarilumeStore.objects, "readwrite");
  records.forEach(function (record) { transaction.objectStore(VarilumeStore.objects).put(record); });
  return transaction;
}
