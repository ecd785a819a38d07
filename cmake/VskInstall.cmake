# Install rules and the Debian package. `cmake --install` (DESTDIR honoured)
# puts the programs in bin/, the Python module in lib/python3/dist-packages
# (python/CMakeLists.txt), and beside them the desktop entry, the icon in
# the hicolor theme, the file types for shared-mime-info, the manual pages and
# the help manual. `cpack -G DEB` in the build directory packs the same files;
# the package's run-time dependencies are read from the binaries.
include(GNUInstallDirs)
set(VSK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VSK_INSTALL_DOCDIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/veskor22)

install(TARGETS vskdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The SQLite extension goes where the system's libraries are (on Debian the
# multiarch folder, /usr/lib/x86_64-linux-gnu), for `.load` in sqlite3.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(VSK_INSTALL_EXTENSIONDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(VSK_INSTALL_EXTENSIONDIR ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS veskor22sqlite LIBRARY DESTINATION ${VSK_INSTALL_EXTENSIONDIR})
# The version at configure time, the code page names from the program's own
# table at build time.
configure_file(${VSK_PACKAGING_DIR}/man/vskdump.1.in ${PROJECT_BINARY_DIR}/man/vskdump.1.names @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/vskdump.1
                   COMMAND vsk_manpage ${PROJECT_BINARY_DIR}/man/vskdump.1.names ${PROJECT_BINARY_DIR}/man/vskdump.1
                   DEPENDS vsk_manpage ${PROJECT_BINARY_DIR}/man/vskdump.1.names VERBATIM)
add_custom_target(vsk_manpages ALL DEPENDS ${PROJECT_BINARY_DIR}/man/vskdump.1)
install(FILES ${PROJECT_BINARY_DIR}/man/vskdump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(VSK_BUILD_GUI)
  install(TARGETS veskor22 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${VSK_PACKAGING_DIR}/veskor22.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VSK_PACKAGING_DIR}/icons/veskor22.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${VSK_PACKAGING_DIR}/icons/veskor22-48.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME veskor22.png)
  install(FILES ${VSK_PACKAGING_DIR}/veskor22-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME veskor22.xml)
  configure_file(${VSK_PACKAGING_DIR}/man/veskor22.1.in ${PROJECT_BINARY_DIR}/man/veskor22.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/veskor22.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The same manual the program carries as a resource, for reading without it.
  install(FILES ${PROJECT_SOURCE_DIR}/shell/help/veskor22.html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veskor22)
endif()

set(CPACK_PACKAGE_NAME veskor22)
set(CPACK_PACKAGE_VENDOR "The VESKOR22 developers")
set(CPACK_PACKAGE_CONTACT "The VESKOR22 developers <veskor22@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scanner and editor of Clarion data files")
# One string: set() joins several with ";".
set(CPACK_PACKAGE_DESCRIPTION "Shows a Clarion data file's header, record structure and every record in a grid, \
in record or key order, and edits records and memos in place; vskdump exports the same data from the command line; \
an SQLite extension queries the files in place, and the Python module veskor22 reads them into pandas and NumPy.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY veskor22)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop's caches learn the new file types, the entry and the icon when
# their tools are there; nothing depends on them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "shared-mime-info, desktop-file-utils")
# The Python module is built for the distribution's python3 and hands out
# NumPy arrays and pandas DataFrames.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3 (>= ${VSK_PYTHON_VERSION}), python3-numpy, python3-pandas")
include(CPack)
