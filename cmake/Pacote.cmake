# Installation and the Debian package (cpack -G DEB): the programs and both libraries side by
# side in a private folder (the host loads libesteira.so from its own folder, as in a plant
# installation), the programs also on the PATH, the schema scripts, and the OPC controller
# simulator's sources (its npm modules are installed afterwards; see README).
include(GNUInstallDirs)
# cpack packs what was built; it does not start a build of everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ESTEIRA_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/esteira)
set(ESTEIRA_PROGRAMS esteira-host esteira-db esteira-sim)

# Everything in the private folder finds its neighbours there, wherever the folder is unpacked.
set_target_properties(${ESTEIRA_PROGRAMS} esteira esteira-opc PROPERTIES
  INSTALL_RPATH "$ORIGIN")
install(TARGETS ${ESTEIRA_PROGRAMS} esteira esteira-opc
  RUNTIME DESTINATION ${ESTEIRA_PRIVATE_DIR}
  LIBRARY DESTINATION ${ESTEIRA_PRIVATE_DIR})
foreach(program ${ESTEIRA_PROGRAMS})
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${ESTEIRA_PRIVATE_DIR}/${program}
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/schema
  FILES_MATCHING PATTERN "*.sql")
install(FILES
  ${PROJECT_SOURCE_DIR}/apps/sim/opc/server.js
  ${PROJECT_SOURCE_DIR}/apps/sim/opc/package.json
  ${PROJECT_SOURCE_DIR}/apps/sim/opc/package-lock.json
  ${PROJECT_SOURCE_DIR}/apps/sim/opc/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/sim/opc)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/apps/sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME README.simuladores.md)

set(CPACK_PACKAGE_NAME esteira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "esteira <esteira@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Estação de esteiras automatizadas de embalagem (frigoríficos)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Runtime dependencies from the programs' own links (dpkg-shlibdeps); the private libraries are
# the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/bin)
# Qt finds its offscreen and display platforms as plugins, which no link names; label pictures
# draw the printer's scalable font with Liberation Sans Narrow, found through fontconfig.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql, socat, nodejs, npm")
include(CPack)
