# The Debian package (scripts/package): what a system install holds beside the
# program and its help file, and CPack's DEB generator, which makes the .deb.
# The paths are the system's, under the install prefix (/usr for the package).

find_program(VARILUME_GZIP gzip REQUIRED)
# The icons are drawn by the program itself and cut to size with Pillow.
find_program(VARILUME_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(package_source ${PROJECT_SOURCE_DIR}/packaging)
set(package_build ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_build})

# Compressed as Debian wants them: gzip -9 with neither name nor time inside,
# so the same sources give the same bytes.
set(package_compressed)
foreach(page IN ITEMS varilume.1 changelog)
  add_custom_command(OUTPUT ${package_build}/${page}.gz
    COMMAND ${VARILUME_GZIP} -9nc ${package_source}/${page} > ${package_build}/${page}.gz
    DEPENDS ${package_source}/${page}
    VERBATIM)
  list(APPEND package_compressed ${package_build}/${page}.gz)
endforeach()

# The icon is the example torus as `render` draws it, shaded by height, on a
# transparent background: with its iso-lines at 256 pixels, without them at
# 48, where they would only blur it.
set(package_icons ${package_build}/varilume-48.png ${package_build}/varilume-256.png)
set(package_render render ${PROJECT_SOURCE_DIR}/examples/torus.fun --size 512x512 --fit
    --axes none --background transparent)
add_custom_command(OUTPUT ${package_icons}
  COMMAND $<TARGET_FILE:varilume> ${package_render} --style shaded -o ${package_build}/torus-48.png
  COMMAND $<TARGET_FILE:varilume> ${package_render} --style shaded+wire --iso 12
          -o ${package_build}/torus-256.png
  COMMAND ${VARILUME_SYSTEM_PYTHON} ${package_source}/icon.py
          ${package_build}/torus-48.png 48 ${package_build}/varilume-48.png
  COMMAND ${VARILUME_SYSTEM_PYTHON} ${package_source}/icon.py
          ${package_build}/torus-256.png 256 ${package_build}/varilume-256.png
  DEPENDS varilume ${PROJECT_SOURCE_DIR}/examples/torus.fun ${package_source}/icon.py
  WORKING_DIRECTORY ${package_build}
  VERBATIM)
add_custom_target(varilume_package_files ALL DEPENDS ${package_compressed} ${package_icons})

install(FILES ${package_build}/varilume.1.gz DESTINATION share/man/man1)
install(FILES ${package_source}/varilume.desktop DESTINATION share/applications)
install(FILES ${package_source}/varilume-mime.xml DESTINATION share/mime/packages
        RENAME varilume.xml)
install(FILES ${package_source}/varilume.bash DESTINATION share/bash-completion/completions
        RENAME varilume)
install(FILES ${package_build}/varilume-48.png DESTINATION share/icons/hicolor/48x48/apps
        RENAME varilume.png)
install(FILES ${package_build}/varilume-256.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME varilume.png)
install(FILES ${package_source}/varilume.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${package_source}/copyright ${package_build}/changelog.gz DESTINATION share/doc/varilume)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varilume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varilume maintainers <maintainers@varilume.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive plotter of parametric surfaces")
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Varilume draws a surface given by three expressions X(u, v), Y(u, v)
and Z(u, v) as a wire frame of iso-lines, lets the user turn, move and scale
it from menus driven by keyboard or mouse, and saves the function with its
view, a grid of samples, a triangle mesh with normals or the screen as a GIF
image.
.
From the command line it renders function files to PNG, GIF or PPM pictures
and exports them as OBJ, STL, PLY, glTF or 3MF meshes, without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
