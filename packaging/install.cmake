# Install rules: `cmake --install BUILD [--prefix DIR]` lays the client out as a desktop
# application (GNUInstallDirs): the program in bin/, its private libraries and loadable modules
# in a folder of their own (lib/.../mirvanto) that the program finds by a relative RPATH, so a
# tree staged anywhere runs as it is; the desktop entry, the hicolor icons and the AppStream
# metainfo under share/. The demo backend is a component of its own ("demo-backend"), with its
# fixtures in share/mirvanto-demo-backend. packaging/package.cmake makes .deb packages of both.
# packaging/screenshots holds the metainfo's screenshots (taken from the tests' screens), as
# published at the addresses the metainfo names.
include(GNUInstallDirs)

set(MIRVANTO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/mirvanto)
file(RELATIVE_PATH MIRVANTO_BIN_TO_LIBS /${CMAKE_INSTALL_BINDIR} /${MIRVANTO_PRIVATE_LIBDIR})
file(RELATIVE_PATH MIRVANTO_BIN_TO_DATA /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR})

set_target_properties(mirvanto mirvanto-demo-backend PROPERTIES
    INSTALL_RPATH "$ORIGIN/${MIRVANTO_BIN_TO_LIBS}")
set_target_properties(mirvanto_lib PROPERTIES INSTALL_RPATH "$ORIGIN")
target_compile_definitions(mirvanto-demo-backend PRIVATE
    DEMO_INSTALLED_FIXTURES="${MIRVANTO_BIN_TO_DATA}/mirvanto-demo-backend/fixtures")

# Shared objects are read, not run: no executable bit (as Debian wants them).
set(MIRVANTO_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS mirvanto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(TARGETS mirvanto_start mirvanto_lib ${MIRVANTO_LOADABLE_MODULES}
    LIBRARY DESTINATION ${MIRVANTO_PRIVATE_LIBDIR} PERMISSIONS ${MIRVANTO_LIBRARY_PERMISSIONS}
    COMPONENT client)

configure_file(${CMAKE_CURRENT_LIST_DIR}/${MIRVANTO_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/${MIRVANTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${MIRVANTO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${MIRVANTO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT client)
# The fonts, icons and flags compiled into the program come with their licences.
install(FILES ${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE-Inter.txt
    ${CMAKE_SOURCE_DIR}/assets/fonts/LICENCE-Ubuntu.txt
    ${CMAKE_SOURCE_DIR}/assets/icons/LICENSE-MaterialIcons.txt
    ${CMAKE_SOURCE_DIR}/assets/flags/LICENSE-flag-icons.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirvanto/licences COMPONENT client)

install(TARGETS mirvanto-demo-backend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT demo-backend)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/demo_backend/fixtures/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mirvanto-demo-backend/fixtures COMPONENT demo-backend)
install(FILES ${CMAKE_SOURCE_DIR}/tools/demo_backend/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirvanto-demo-backend COMPONENT demo-backend)

# The manual pages, compressed as Debian wants them.
foreach(page mirvanto:client mirvanto-demo-backend:demo-backend)
    string(REPLACE ":" ";" page ${page})
    list(GET page 0 page_name)
    list(GET page 1 page_component)
    set(page_gz ${CMAKE_BINARY_DIR}/packaging/${page_name}.1.gz)
    add_custom_command(OUTPUT ${page_gz}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/${page_name}.1 > ${page_gz}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page_name}.1)
    add_custom_target(${page_name}-manual ALL DEPENDS ${page_gz})
    install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${page_component})
endforeach()
