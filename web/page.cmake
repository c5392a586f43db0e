# The web page: build/index.html with its script and WebAssembly, the
# examples and the help file in the page's file system from the start, in the
# directory the program starts in.
set_target_properties(varilume PROPERTIES OUTPUT_NAME index SUFFIX .html)
target_sources(varilume PRIVATE ${PROJECT_SOURCE_DIR}/web/page_mesh.cpp)
target_link_options(varilume PRIVATE
  # The program's waits hand control back to the browser.
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=[WebWaitForEvent,WebHandBack]
  # Room for the saved stack of a wait deep inside a menu or a drawing.
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  # Output is flushed and the page hears of the end when the program exits.
  -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=[FS,allocateUTF8]
  # The command line's `mesh` form in the page itself, beside its worker's
  # (below): what the panel's exports are held to.
  -sEXPORTED_FUNCTIONS=[_main,_VarilumePageMesh,_free]
  -sFORCE_FILESYSTEM=1
  # Its HTML minifier fails on this emscripten.
  -sMINIFY_HTML=0
  "SHELL:--shell-file ${PROJECT_SOURCE_DIR}/web/shell.html"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_input.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_store.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_files.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/mesh_panel.js"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/examples@/varilume"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/data/Varilume.hlp@/varilume/Varilume.hlp")
set_property(TARGET varilume APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/web/shell.html ${PROJECT_SOURCE_DIR}/web/page.js
  ${PROJECT_SOURCE_DIR}/web/page_input.js ${PROJECT_SOURCE_DIR}/web/page_files.js
  ${PROJECT_SOURCE_DIR}/web/mesh_panel.js ${PROJECT_SOURCE_DIR}/web/page_store.js)

# The mesh panel's exporter: the same program built again as index.mesh.js
# and its WebAssembly, run in a Web Worker (web/mesh_worker.js), so that a
# large mesh is made without holding the page. It is only the `mesh` form:
# nothing in it waits, so it needs no Asyncify, nor the page's files. Named
# after the page, it goes wherever the page's index.* files go.
add_executable(varilume_mesh_worker ${PROJECT_SOURCE_DIR}/web/page_mesh.cpp)
target_link_libraries(varilume_mesh_worker PRIVATE varilume_all)
set_target_properties(varilume_mesh_worker PROPERTIES OUTPUT_NAME index.mesh SUFFIX .js)
target_link_options(varilume_mesh_worker PRIVATE
  -sENVIRONMENT=worker
  -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=[FS,allocateUTF8]
  -sEXPORTED_FUNCTIONS=[_VarilumePageMesh,_free]
  -sFORCE_FILESYSTEM=1
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_store.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/mesh_worker.js")
set_property(TARGET varilume_mesh_worker APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/web/page_store.js ${PROJECT_SOURCE_DIR}/web/mesh_worker.js)
add_dependencies(varilume varilume_mesh_worker)
