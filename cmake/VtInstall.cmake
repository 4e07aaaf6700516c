# The installed program: `cmake --install` lays out under <prefix>/lib/vellumtide what the build
# stages (the executable, locales/, docs/, prism/_native/), so the program finds its shipped
# folders beside itself, and links <prefix>/bin/vellumtide to it. /proc/self/exe resolves the
# link, so a start through bin/ still looks beside the real executable. A desktop entry makes the
# program reachable from the desktop's application menu.
include(GNUInstallDirs)
set(VT_INSTALL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/vellumtide)

install(TARGETS vellumtide RUNTIME DESTINATION ${VT_INSTALL_APP_DIR})
install(DIRECTORY ${VT_STAGE_DIR}/ DESTINATION ${VT_INSTALL_APP_DIR} USE_SOURCE_PERMISSIONS
        PATTERN vellumtide EXCLUDE)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vellumtide\")
  file(REMOVE \"\${_bin}\")
  file(RELATIVE_PATH _target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VT_INSTALL_APP_DIR}/vellumtide\")
  file(CREATE_LINK \"\${_target}\" \"\${_bin}\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin} -> \${_target}\")
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellumtide.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
