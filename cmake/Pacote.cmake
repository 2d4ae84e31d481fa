# Installation and the Debian packages (cpack -G DEB):
# - esteira: the station (esteira-host, libesteira.so, libesteira-opc.so side by side in a private
#   folder: the host loads libesteira.so from its own folder, as in a plant installation),
#   esteira-db, the schema scripts, man pages, a desktop entry, the machine's commented
#   esteira.ini (a conffile), the systemd template unit esteira@<line>.service, and the plant's
#   web panel esteira-painel with its unit esteira-painel.service;
# - esteira-sim: the line simulators (esteira-sim and the OPC UA controller with its npm modules),
#   so a plant installs the station without test gear;
# - their -dbgsym packages with the debug symbols stripped from the programs.
include(GNUInstallDirs)
# cpack packs what was built; it does not start a build of everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ESTEIRA_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/esteira)
set(ESTEIRA_PACOTE_DIR ${PROJECT_SOURCE_DIR}/pacote)
set(ESTEIRA_MANTENEDOR "esteira <esteira@localhost>" CACHE STRING
  "Maintainer of the Debian packages: \"Name <address>\"")
set(ESTEIRA_REVISAO_DEBIAN 1 CACHE STRING "Debian revision of the packages' version")

# Everything in the private folder finds its neighbours there, wherever the folder is unpacked.
set_target_properties(esteira-host esteira-db esteira-painel esteira-sim esteira esteira-opc
  PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS esteira-host esteira-db esteira-painel esteira esteira-opc
  RUNTIME DESTINATION ${ESTEIRA_PRIVATE_DIR} COMPONENT estacao
  LIBRARY DESTINATION ${ESTEIRA_PRIVATE_DIR} COMPONENT estacao NAMELINK_SKIP)
install(TARGETS esteira-sim RUNTIME DESTINATION ${ESTEIRA_PRIVATE_DIR} COMPONENT simuladores)

# esteira_programa(<target> <component> <one-line description>): the /usr/bin link and the man
# page written by help2man from the program's --help.
find_program(ESTEIRA_HELP2MAN help2man)
find_program(ESTEIRA_GZIP gzip)
set(ESTEIRA_MANUAIS)
function(esteira_programa programa componente descricao)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${ESTEIRA_PRIVATE_DIR}/${programa}
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${programa}\" SYMBOLIC)"
    COMPONENT ${componente})
  if(ESTEIRA_HELP2MAN AND ESTEIRA_GZIP)
    set(manual ${CMAKE_BINARY_DIR}/man/${programa}.1.gz)
    add_custom_command(OUTPUT ${manual}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        ${ESTEIRA_HELP2MAN} -N --no-discard-stderr --name=${descricao}
        --output=${CMAKE_BINARY_DIR}/man/${programa}.1 $<TARGET_FILE:${programa}>
      COMMAND ${ESTEIRA_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${programa}.1
      DEPENDS ${programa} VERBATIM)
    set(ESTEIRA_MANUAIS ${ESTEIRA_MANUAIS} ${manual} PARENT_SCOPE)
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${componente})
  endif()
endfunction()
esteira_programa(esteira-host estacao "estação de produção automática (hospedeiro)")
esteira_programa(esteira-db estacao "cria e alimenta o banco de dados da esteira")
esteira_programa(esteira-painel estacao "painel web das linhas automatizadas da planta")
esteira_programa(esteira-sim simuladores "dispositivo simulado de uma linha da esteira")
if(ESTEIRA_MANUAIS)
  add_custom_target(esteira_manuais ALL DEPENDS ${ESTEIRA_MANUAIS})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/schema COMPONENT estacao
  FILES_MATCHING PATTERN "*.sql")
install(FILES ${ESTEIRA_PACOTE_DIR}/esteira.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT estacao)
install(FILES ${ESTEIRA_PACOTE_DIR}/esteira.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT estacao)
install(FILES ${ESTEIRA_PACOTE_DIR}/esteira.ini DESTINATION /etc/xdg/esteira COMPONENT estacao)
install(FILES ${ESTEIRA_PACOTE_DIR}/esteira@.service ${ESTEIRA_PACOTE_DIR}/esteira-painel.service
  DESTINATION /lib/systemd/system COMPONENT estacao)

# The OPC UA controller simulator with the npm modules scripts/setup installed for it.
set(ESTEIRA_SIM_OPC ${PROJECT_SOURCE_DIR}/apps/sim/opc)
install(PROGRAMS ${ESTEIRA_SIM_OPC}/server.js
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/sim/opc COMPONENT simuladores)
install(FILES ${ESTEIRA_SIM_OPC}/package.json ${ESTEIRA_SIM_OPC}/package-lock.json
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/sim/opc COMPONENT simuladores)
install(DIRECTORY ${ESTEIRA_SIM_OPC}/node_modules
  DESTINATION ${CMAKE_INSTALL_DATADIR}/esteira/sim/opc COMPONENT simuladores OPTIONAL)

# Each package's own documentation folder: copyright, Debian changelog, the README.
set(MANTENEDOR "${ESTEIRA_MANTENEDOR}")
set(VERSAO_DEBIAN "${PROJECT_VERSION}-${ESTEIRA_REVISAO_DEBIAN}")
configure_file(${ESTEIRA_PACOTE_DIR}/changelog ${CMAKE_BINARY_DIR}/pacote/changelog.Debian @ONLY)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/pacote/estacao ${CMAKE_BINARY_DIR}/pacote/sim)
file(READ ${CMAKE_BINARY_DIR}/pacote/changelog.Debian ESTEIRA_CHANGELOG)
string(REPLACE "esteira (" "esteira-sim (" ESTEIRA_CHANGELOG_SIM "${ESTEIRA_CHANGELOG}")
file(WRITE ${CMAKE_BINARY_DIR}/pacote/changelog.sim "${ESTEIRA_CHANGELOG_SIM}")
foreach(pacote estacao sim)
  set(origem ${CMAKE_BINARY_DIR}/pacote/changelog.Debian)
  if(pacote STREQUAL sim)
    set(origem ${CMAKE_BINARY_DIR}/pacote/changelog.sim)
  endif()
  execute_process(COMMAND ${ESTEIRA_GZIP} -9nc ${origem}
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/pacote/${pacote}/changelog.Debian.gz)
endforeach()
install(FILES ${ESTEIRA_PACOTE_DIR}/copyright ${CMAKE_BINARY_DIR}/pacote/estacao/changelog.Debian.gz
  ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/esteira COMPONENT estacao)
install(FILES ${ESTEIRA_PACOTE_DIR}/copyright ${CMAKE_BINARY_DIR}/pacote/sim/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/esteira-sim COMPONENT simuladores)
install(FILES ${PROJECT_SOURCE_DIR}/apps/sim/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/esteira-sim COMPONENT simuladores)
install(FILES ${ESTEIRA_SIM_OPC}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/esteira-sim
  RENAME README.opc.md COMPONENT simuladores)
file(WRITE ${CMAKE_BINARY_DIR}/pacote/conffiles "/etc/xdg/esteira/esteira.ini\n")

set(CPACK_PACKAGE_NAME esteira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ESTEIRA_MANTENEDOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL estacao simuladores)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ESTEIRA_REVISAO_DEBIAN})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs go stripped into the packages, their debug symbols into esteira-dbgsym and
# esteira-sim-dbgsym (.ddeb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Runtime dependencies from the programs' own links (dpkg-shlibdeps); the private libraries are
# the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)

set(CPACK_DEBIAN_ESTACAO_PACKAGE_NAME esteira)
set(CPACK_DEBIAN_ESTACAO_DESCRIPTION
  "Estação de esteiras automatizadas de embalagem (frigoríficos)
A estação recebe cada caixa de uma esteira automatizada (controlador OPC UA
ou TCP, ou leitor de código de barras e balança seriais), valida a caixa contra
as ordens de produção, os limites do produto e a tara no banco da planta
(SQLite embutido ou PostgreSQL), agrupa-a em lotes de separação, grava-a,
imprime a sua etiqueta ZPL e registra cada rejeição com o código do catálogo.

O pacote traz a biblioteca libesteira.so que o ERP hospedeiro carrega, o
programa esteira-host que o substitui (com tela ou sem tela, como serviço
esteira@<linha>), o esteira-db, que cria o banco e a planta de demonstração, e
o esteira-painel, o painel web de todas as linhas da planta, ao vivo (serviço
esteira-painel).")
# Qt finds its offscreen and display platforms as plugins, which no link names; label pictures
# draw the printer's scalable font with Liberation Sans Narrow, found through fontconfig.
set(CPACK_DEBIAN_ESTACAO_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_ESTACAO_PACKAGE_SUGGESTS "postgresql, esteira-sim")
# Its own maintainer scripts only reload systemd: the private library folder needs no ldconfig
# (cpack would call it for anything below /usr/lib).
set(CPACK_DEBIAN_ESTACAO_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/pacote/conffiles
  ${ESTEIRA_PACOTE_DIR}/postinst ${ESTEIRA_PACOTE_DIR}/postrm)

set(CPACK_DEBIAN_SIMULADORES_PACKAGE_NAME esteira-sim)
set(CPACK_DEBIAN_SIMULADORES_DESCRIPTION
  "Simuladores das linhas da esteira (testes e demonstração)
Dispositivos simulados de uma linha de embalagem para testes, para a
demonstração e para experimentar a estação à mão: controladores Torfresma e
Aplipack, balança, leitor serial de código de barras, impressora de etiquetas
que guarda cada etiqueta num arquivo, e o controlador OPC UA (Node.js).")
set(CPACK_DEBIAN_SIMULADORES_PACKAGE_DEPENDS "nodejs, qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_SIMULADORES_PACKAGE_SUGGESTS "socat")
set(CPACK_DEBIAN_SIMULADORES_PACKAGE_SECTION devel)
include(CPack)
