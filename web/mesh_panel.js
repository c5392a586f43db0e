// The page's mesh panel (put before the program's own script, after
// page.js): the command line's `mesh` form run on a function file of the
// page's working directory, the file written there and offered among the
// files written. The elements are those of web/shell.html.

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

// The arguments the panel's answers stand for, one to a line, and the name
// of the file they write.
function varilumeMeshArguments() {
  var value = function (id) { return varilumeElement(id).value.trim(); };
  var input = value("mesh-input");
  var output = input.replace(/\.fun$/i, "") + "." + value("mesh-format");
  var words = [input, "-o", output, "--grid", value("mesh-nu") + "x" + value("mesh-nv")];
  if (value("mesh-closed")) words.push("--closed", value("mesh-closed"));
  if (varilumeElement("mesh-normals").checked) words.push("--normals");
  if (value("mesh-thicken")) words.push("--thicken", value("mesh-thicken"));
  if (value("mesh-mm")) words.push("--fit-mm", value("mesh-mm"));
  return { lines: words.join("\n"), output: output };
}

function varilumeSetUpMeshPanel() {
  var form = varilumeElement("mesh");
  varilumeElement("mesh-input").addEventListener("focus", varilumeMeshInputs);
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var said = varilumeElement("mesh-said");
    if (!varilumeElement("mesh-input").value) {
      said.textContent = "no function file";
      return;
    }
    var run = varilumeMeshArguments();
    // Called straight, not through ccall: while the program waits for the
    // user, ccall would wait for that wait to end. The form itself never waits.
    var lines = allocateUTF8(run.lines);
    var status = Module._VarilumePageMesh(lines);
    Module._free(lines);
    said.textContent = status === 0 ? run.output + " written" : "not written: see the messages";
    varilumeListWrittenFiles();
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
