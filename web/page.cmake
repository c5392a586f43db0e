# The web page: build/index.html with its script and WebAssembly, the
# examples and the help file in the page's file system from the start, in the
# directory the program starts in.
set_target_properties(varilume PROPERTIES OUTPUT_NAME index SUFFIX .html)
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
  # The mesh panel runs the command line's `mesh` form.
  -sEXPORTED_FUNCTIONS=[_main,_VarilumePageMesh,_free]
  -sFORCE_FILESYSTEM=1
  # Its HTML minifier fails on this emscripten.
  -sMINIFY_HTML=0
  "SHELL:--shell-file ${PROJECT_SOURCE_DIR}/web/shell.html"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_input.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/page_files.js"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/mesh_panel.js"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/examples@/varilume"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/data/Varilume.hlp@/varilume/Varilume.hlp")
set_property(TARGET varilume APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/web/shell.html ${PROJECT_SOURCE_DIR}/web/page.js
  ${PROJECT_SOURCE_DIR}/web/page_input.js ${PROJECT_SOURCE_DIR}/web/page_files.js
  ${PROJECT_SOURCE_DIR}/web/mesh_panel.js)
