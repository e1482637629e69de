# Debian packages (scripts/package): "mirvanto", the client with its desktop entry, icons and
# metainfo, and "mirvanto-demo-backend", the development stand-in for the server. Their
# dependencies come from the shared libraries their files link (dpkg-shlibdeps), not from a
# list kept by hand.
option(MIRVANTO_DEBIAN_DOCS "Install the Debian copyright and changelog files (packages)" OFF)

set(MIRVANTO_MAINTAINER "Mirvanto Developers <developers@mirvanto.com>")
if(MIRVANTO_DEBIAN_DOCS)
    string(TIMESTAMP MIRVANTO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    foreach(package mirvanto mirvanto-demo-backend)
        if(package STREQUAL "mirvanto")
            set(component client)
        else()
            set(component demo-backend)
        endif()
        set(changelog ${CMAKE_BINARY_DIR}/packaging/${package}/changelog)
        file(WRITE ${changelog}
            "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
            "  * Release ${PROJECT_VERSION}.\n\n"
            " -- ${MIRVANTO_MAINTAINER}  ${MIRVANTO_CHANGELOG_DATE}\n")
        add_custom_command(OUTPUT ${changelog}.gz
            COMMAND gzip -9nf -k ${changelog}
            DEPENDS ${changelog} VERBATIM)
        add_custom_target(${package}-changelog ALL DEPENDS ${changelog}.gz)
        install(FILES ${changelog}.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirvanto)
set(CPACK_PACKAGE_VENDOR "Mirvanto Developers")
set(CPACK_PACKAGE_CONTACT ${MIRVANTO_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client demo-backend)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIRVANTO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://mirvanto.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client's own libraries, found by dpkg-shlibdeps in the package being made.
string(REGEX REPLACE "^/" "" MIRVANTO_PACKAGED_LIBDIR
    "${CPACK_PACKAGING_INSTALL_PREFIX}/${MIRVANTO_PRIVATE_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MIRVANTO_PACKAGED_LIBDIR})

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME mirvanto)
string(CONCAT CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Sales, purchases, inventory and accounts of a business\n"
    "Mirvanto is the desktop client of a Mirvanto server: the till of a shop\n"
    "and the office of its business in one window. It sells at the till\n"
    "(invoices, quotations, returns, payments in several currencies, cash\n"
    "sessions), buys from suppliers, keeps products, stock, customers,\n"
    "expenses and accounts, and keeps the sales made while the server cannot\n"
    "be reached until it answers.")
# Loaded at run time, not linked: the sound and picture plugins, the credential store and the
# fallback fonts.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-good, qt6-image-formats-plugins, gnome-keyring, fonts-dejavu-core")
set(CPACK_DEBIAN_DEMO-BACKEND_PACKAGE_NAME mirvanto-demo-backend)
set(CPACK_DEBIAN_DEMO-BACKEND_PACKAGE_DEPENDS "mirvanto (= ${PROJECT_VERSION})")
string(CONCAT CPACK_COMPONENT_DEMO-BACKEND_DESCRIPTION
    "Demo server for trying the Mirvanto client\n"
    "A development stand-in for the Mirvanto server on 127.0.0.1, seeded with\n"
    "a demo business and its users, so the client can be tried and tested\n"
    "without a real server. It is not the server: its users and passwords are\n"
    "public demo values.")
include(CPack)
