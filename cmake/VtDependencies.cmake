# Every outside library the program and its tests use, found once for all layers.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

set(wxWidgets_CONFIG_OPTIONS --toolkit=gtk3)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv html)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(httplib CONFIG QUIET)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)
pkg_check_modules(SPEECHD REQUIRED IMPORTED_TARGET speech-dispatcher)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
# libmpv's headers alone: the player loads the library with dlopen when it first opens, so the
# program never links it (only the benchmarks' bare libmpv baseline does).
add_library(vt_mpv_headers INTERFACE)
target_include_directories(vt_mpv_headers SYSTEM INTERFACE ${MPV_INCLUDE_DIRS})
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# Xlib's I/O error handler: the program's own in place of the toolkit's when the display goes.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The look for a display before the toolkit starts, over both of the toolkit's own protocols.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)

# wxWidgets as a target, so layers can link it like any other library.
add_library(vt_wx INTERFACE)
target_include_directories(vt_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(vt_wx INTERFACE ${wxWidgets_DEFINITIONS} WXINTL_NO_GETTEXT_MACRO)
target_compile_options(vt_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(vt_wx INTERFACE ${wxWidgets_LIBRARIES} PkgConfig::GTK3)
# The toolkit's headers alone, for code that reads its version macros but links none of it.
# Without the toolkit's compile definitions (its _FILE_OFFSET_BITS among them): the version
# header needs none, and they would keep the library from sharing the precompiled header.
add_library(vt_wx_headers INTERFACE)
target_include_directories(vt_wx_headers SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})

# cpp-httplib: a CMake package where there is one; Debian ships it as a compiled library with
# a pkg-config file (its header then only declares most functions); else the bare header.
if(NOT TARGET httplib::httplib)
  pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  add_library(httplib_header INTERFACE)
  target_link_libraries(httplib_header INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
  if(HTTPLIB_FOUND)
    target_link_libraries(httplib_header INTERFACE PkgConfig::HTTPLIB)
  else()
    target_compile_definitions(httplib_header INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
  endif()
  add_library(httplib::httplib ALIAS httplib_header)
endif()

if(VT_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VT_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(VT_BUILD_BENCH OFF)
  endif()
endif()
