# Installation under the usual prefixes and the Debian package.
#   bin/velkorin                          the program (front door, headless mode)
#   bin/velkorin-mirai-standin            the Mirai stand-in, for trying Velkorin offline
#                                         (its demo world: tools/mirai-standin)
#   libexec/velkorin/velkorin-gui         the desktop program the front door starts
#   share/applications/velkorin.desktop, share/icons/hicolor/scalable/apps/velkorin.svg
#   share/doc/velkorin/README.md, lib/systemd/user/velkorin.{service,socket}
include(GNUInstallDirs)

install(TARGETS velkorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET velkorin-gui)
  install(TARGETS velkorin-gui RUNTIME DESTINATION ${VKR_GUI_INSTALL_DIR})
endif()
install(PROGRAMS $<TARGET_FILE:mirai-standin> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME velkorin-mirai-standin)
# install(TARGETS) would strip it for the package; a renamed copy is stripped here.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velkorin-mirai-standin\")
endif()")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velkorin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velkorin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkorin)
# systemd looks for user units under the prefix's lib/, never a multiarch libdir.
install(FILES ${PROJECT_SOURCE_DIR}/docs/velkorin.service ${PROJECT_SOURCE_DIR}/docs/velkorin.socket
        DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkorin)
set(CPACK_PACKAGE_VENDOR "Velkorin")
set(CPACK_PACKAGE_CONTACT "Velkorin maintainers <maintainers@velkorin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manager for Mirai Console, on the desktop or headless on a server")
set(CPACK_PACKAGE_DESCRIPTION "Velkorin hosts Mirai Console behind pipes, answers its own vkr commands, \
checks Java, downloads Mirai's libraries and manages the bot account through the mirai-api-http API. \
It runs as a Qt desktop program or, with --headless, on a server without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# dpkg-shlibdeps (dpkg-dev) turns the linked libraries into dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-jre-headless")
include(CPack)
