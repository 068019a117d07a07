# Installing the library: the shared library, its header, the tools, a
# pkg-config file that is right wherever the tree is installed or copied, and
# a CMake package (markersConfig.cmake, markersConfigVersion.cmake, the
# imported target markers::markers), usable from an install and from the
# build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MARKERS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/markers)

install(TARGETS markers EXPORT markersTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/markers.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS mkrhost mkrdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tools/mkrhost.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/adder_check.mkr DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# pkg-config: the prefix is found from the file's own place, so that the file
# is right for any install prefix (cmake --install --prefix DIR) and for a
# copied tree. The way up from LIBDIR/pkgconfig to the prefix has one ".."
# per folder of LIBDIR, and one for pkgconfig.
set(MARKERS_PC_UP "..")
string(REPLACE "/" ";" MARKERS_LIBDIR_PARTS "${CMAKE_INSTALL_LIBDIR}")
foreach(part ${MARKERS_LIBDIR_PARTS})
  string(APPEND MARKERS_PC_UP "/..")
endforeach()
configure_file(markers.pc.in ${PROJECT_BINARY_DIR}/markers.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/markers.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package.
configure_package_config_file(cmake/markersConfig.cmake.in
  ${PROJECT_BINARY_DIR}/markersConfig.cmake INSTALL_DESTINATION ${MARKERS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/markersConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(EXPORT markersTargets NAMESPACE markers:: DESTINATION ${MARKERS_CMAKE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/markersConfig.cmake
  ${PROJECT_BINARY_DIR}/markersConfigVersion.cmake DESTINATION ${MARKERS_CMAKE_DIR})
# From the build tree: point markers_DIR at the build directory.
export(EXPORT markersTargets NAMESPACE markers:: FILE ${PROJECT_BINARY_DIR}/markersTargets.cmake)
