// The page's mesh panel (put before the program's own script, after
// page.js): the command line's `mesh` form run on a function file of the
// page's working directory, the file written there and offered among the
// files written. The form runs in a worker of its own (web/mesh_worker.js),
// so that the page goes on answering while a large mesh is made. The
// elements are those of web/shell.html.

// The function files of the working directory, in the panel's list; the
// choice stays when it is still there.
function varilumeMeshInputs() {
  var select = varilumeElement("mesh-input");
  var chosen = select.value;
  select.textContent = "";
  FS.readdir(FS.cwd()).filter(function (name) { return /\.fun$/i.test(name); }).sort()
    .forEach(function (name) {
      var option = document.createElement("option");
      option.value = option.textContent = name;
      select.appendChild(option);
    });
  if (chosen) select.value = chosen;
}

// The arguments the panel's answers stand for, one to a line, the function
// file they read and the name of the file they write.
function varilumeMeshArguments() {
  var value = function (id) { return varilumeElement(id).value.trim(); };
  var input = value("mesh-input");
  var output = input.replace(/\.fun$/i, "") + "." + value("mesh-format");
  var words = [input, "-o", output, "--grid", value("mesh-nu") + "x" + value("mesh-nv")];
  if (value("mesh-closed")) words.push("--closed", value("mesh-closed"));
  if (varilumeElement("mesh-normals").checked) words.push("--normals");
  if (value("mesh-thicken")) words.push("--thicken", value("mesh-thicken"));
  if (value("mesh-mm")) words.push("--fit-mm", value("mesh-mm"));
  return { lines: words.join("\n"), input: input, output: output };
}

// The export running (what it writes, where, and the worker that makes it,
// web/mesh_worker.js), or null: one at a time.
var varilumeMeshRunning = null;

// The files the `mesh` form reads of the working directory: the function
// file, the matrix file beside it, the configuration file where there is one.
function varilumeMeshReads(directory, input) {
  return [input, input.replace(/\.[^.]*$/, "") + ".mat", "varilume.cfg"].map(function (name) {
    var path = varilumePath(directory, name);
    var found = FS.analyzePath(path);
    return found.exists && FS.isFile(found.object.mode) ? { name: name, data: FS.readFile(path) } : null;
  }).filter(function (file) { return file !== null; });
}

// The end of the export running: its worker ended, which gives back the
// memory a large mesh took, the files it wrote put in their places and
// offered, and the panel says how it went.
function varilumeMeshDone(status, files) {
  var run = varilumeMeshRunning;
  varilumeMeshRunning = null;
  run.worker.terminate();
  files.forEach(function (file) {
    varilumeTakeWrittenFile(varilumePath(run.directory, file.name), file.data, file.copy);
  });
  varilumeElement("mesh").removeAttribute("aria-busy");
  varilumeElement("mesh-said").textContent = status === 0 ? run.output + " written" : "not written: see the messages";
  varilumeListWrittenFiles();
}

// A worker that stopped short: it could not be loaded, or the program in it stopped.
function varilumeMeshStopped(reason) {
  Module.print("The mesh export stopped: " + reason);
  varilumeMeshDone(-1, []);
}

// A worker for one export. What it says once that export has ended (an
// error that follows its stop) is its own and goes nowhere.
function varilumeMeshStartWorker() {
  var worker = new Worker("index.mesh.js");
  var current = function () { return varilumeMeshRunning !== null && varilumeMeshRunning.worker === worker; };
  worker.onmessage = function (event) {
    if (!current()) return;
    var answer = event.data;
    if (answer.say !== undefined) Module.print(answer.say);
    else if (answer.stopped !== undefined) varilumeMeshStopped(answer.stopped);
    else varilumeMeshDone(answer.status, answer.files);
  };
  worker.onerror = function (event) {
    event.preventDefault();
    if (current()) varilumeMeshStopped(event.message || "index.mesh.js could not be loaded");
  };
  return worker;
}

function varilumeSetUpMeshPanel() {
  var form = varilumeElement("mesh");
  varilumeElement("mesh-input").addEventListener("focus", varilumeMeshInputs);
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var said = varilumeElement("mesh-said");
    if (varilumeMeshRunning !== null) {
      said.textContent = varilumeMeshRunning.output + " is still being written: one export at a time";
      return;
    }
    if (!varilumeElement("mesh-input").value) {
      said.textContent = "no function file";
      return;
    }
    var run = varilumeMeshArguments();
    var directory = FS.cwd();
    varilumeMeshRunning = { output: run.output, directory: directory, worker: varilumeMeshStartWorker() };
    varilumeMeshRunning.worker.postMessage({ directory: directory, lines: run.lines,
                                     files: varilumeMeshReads(directory, run.input) });
    form.setAttribute("aria-busy", "true");
    said.textContent = "writing " + run.output + "...";
  });
}

// Set up once the file system is there, after page.js's own setting up.
(function () {
  var initialized = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    if (initialized) initialized();
    varilumeMeshInputs();
    varilumeSetUpMeshPanel();
  };
})();
