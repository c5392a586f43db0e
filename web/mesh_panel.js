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

// The exporter's worker (web/mesh_worker.js), made at the first export and
// kept for the next; null before then and after it stopped.
var varilumeMeshWorker = null;
// The export running (what it writes, and where), or null; one at a time.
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

// The end of the export running: the files it wrote put in their places and
// offered, and the panel says how it went.
function varilumeMeshDone(status, files) {
  var run = varilumeMeshRunning;
  varilumeMeshRunning = null;
  files.forEach(function (file) {
    varilumeTakeWrittenFile(varilumePath(run.directory, file.name), file.data, file.copy);
  });
  varilumeElement("mesh").removeAttribute("aria-busy");
  varilumeElement("mesh-said").textContent = status === 0 ? run.output + " written" : "not written: see the messages";
  varilumeListWrittenFiles();
}

// A worker that stopped short (it could not be loaded, or the program in it
// stopped) is let go, and the next export makes a new one.
function varilumeMeshStopped(reason) {
  if (varilumeMeshWorker !== null) varilumeMeshWorker.terminate();
  varilumeMeshWorker = null;
  if (varilumeMeshRunning === null) return;
  Module.print("The mesh export stopped: " + reason);
  varilumeMeshDone(-1, []);
}

function varilumeMeshStartWorker() {
  var worker = new Worker("index.mesh.js");
  worker.onmessage = function (event) {
    var answer = event.data;
    if (answer.say !== undefined) Module.print(answer.say);
    else if (answer.stopped !== undefined) varilumeMeshStopped(answer.stopped);
    else if (varilumeMeshRunning !== null) varilumeMeshDone(answer.status, answer.files);
  };
  worker.onerror = function (event) {
    event.preventDefault();
    varilumeMeshStopped(event.message || "index.mesh.js could not be loaded");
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
    varilumeMeshRunning = { output: run.output, directory: directory };
    if (varilumeMeshWorker === null) varilumeMeshWorker = varilumeMeshStartWorker();
    varilumeMeshWorker.postMessage({ directory: directory, lines: run.lines,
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
