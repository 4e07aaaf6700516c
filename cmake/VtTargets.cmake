# Helpers shared by the layers: warnings, precompiled headers and test programs.
# -Winvalid-pch tells when a shared precompiled header no longer fits a library's flags (the
# compiler then reads the headers as text: correct, but slow).

function(vt_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter -Wno-deprecated-declarations -Winvalid-pch>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

# vt_layer(NAME <target> SOURCES <files...> DEPS <targets...> [PCH <headers...> | PCH_FROM <target>])
# One static library per folder of src/. PCH_FROM reuses another layer's precompiled header
# (built once, shared by every library whose compile flags match it).
function(vt_layer)
  cmake_parse_arguments(L "" "NAME;PCH_FROM" "SOURCES;DEPS;PCH" ${ARGN})
  if(NOT L_SOURCES)
    # A folder with no code yet still stands in the chain of layers.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
    return()
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  vt_unity(${L_NAME})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
  vt_warnings(${L_NAME})
  if(L_PCH)
    target_precompile_headers(${L_NAME} PRIVATE ${L_PCH})
  elseif(L_PCH_FROM)
    target_precompile_headers(${L_NAME} REUSE_FROM ${L_PCH_FROM})
  endif()
endfunction()

# vt_unity(<target>): the target's files compiled thirty-two to a unit. Files of one library or
# test program share most of what they include (the toolkit, GoogleTest, the program's headers)
# and the templates they instantiate from it (JSON, strings, functions), and compiling that once
# for many of them takes most of the cost off (a cold build: 15% less processor time with units
# of thirty-two than of sixteen; a unit takes up to 2 GB to compile). Names local to one file
# must not repeat in another file of the same target; a file that cannot share (macros of
# system headers) sets SKIP_UNITY_BUILD_INCLUSION.
function(vt_unity target)
  if(VT_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 32)
    # A fixture in a file's anonymous namespace is fine: the file is included by its unit only.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vt_source_dir_for_readers(<sources...>): the source folder (VT_SOURCE_DIR) only on the test
# files that read it, as the build folder (tests/CMakeLists.txt): the others stay cacheable
# across build folders and checkouts.
function(vt_source_dir_for_readers)
  foreach(_source ${ARGN})
    file(STRINGS ${_source} _reads REGEX "VT_SOURCE_DIR[^_]" LIMIT_COUNT 1)
    if(_reads)
      set_property(SOURCE ${_source} APPEND PROPERTY COMPILE_DEFINITIONS VT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()

# vt_test_optimize(<target>): a test program's own files unoptimised; the libraries it tests and
# the test support keep the build type's -O2. What a test checks is the same at any level, its
# bodies spend their time in the code they test, and its many test bodies (GoogleTest's macros,
# JSON literals) compile 15 to 28% faster at -O0 than at -O1; test programs are most of a cold
# build. A few tests that do heavy work in their own code run slower for it.
function(vt_test_optimize target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
endfunction()

# vt_test_pch(<target> [GUI]): one precompiled test header for the programs without the toolkit
# and one for those with it: the first program of each kind builds it, the others reuse it. The
# toolkit's has wx/wx.h too, which nearly every unit of a window program reads through the
# headers of the layers it tests.
function(vt_test_pch target)
  if("GUI" IN_LIST ARGN)
    set(_owner_var VT_TEST_PCH_GUI_OWNER)
    set(_headers ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h <wx/wx.h>)
  else()
    set(_owner_var VT_TEST_PCH_OWNER)
    set(_headers ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
  endif()
  get_property(_owner GLOBAL PROPERTY ${_owner_var})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${_headers})
    set_property(GLOBAL PROPERTY ${_owner_var} ${target})
  endif()
endfunction()

# vt_test_program(NAME <target> DIR <folder> DEPS <targets...> [GUI] [RECURSE])
# One GoogleTest program per test folder; every *.cpp in the folder (and with RECURSE in its
# subfolders, for a layer whose src/ folder has subfolders in the same library) is part of it.
# GUI programs start a wx application before the tests run (tests/support/gui_test_main.cpp).
function(vt_test_program)
  cmake_parse_arguments(T "GUI;RECURSE" "NAME;DIR" "DEPS" ${ARGN})
  if(T_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${T_NAME} ${_sources})
  vt_unity(${T_NAME})
  vt_test_optimize(${T_NAME})
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE vt_test_support_gui)
  else()
    target_link_libraries(${T_NAME} PRIVATE vt_test_support_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS})
  vt_warnings(${T_NAME})
  if(T_GUI)
    vt_test_pch(${T_NAME} GUI)
  else()
    vt_test_pch(${T_NAME})
  endif()
  vt_source_dir_for_readers(${_sources})
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VT_TEST=1")
endfunction()
