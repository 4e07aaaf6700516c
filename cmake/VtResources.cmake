# What the build lays out beside the executable besides the program itself: the language packs
# built from locales/*.json, and the documents of docs/.
#
# Language-pack keys are build settings:
#   VT_TRANSLATION_PUBLIC_KEY_B64      Base64 of the raw 32-byte Ed25519 public key (compiled in)
#   VT_TRANSLATION_ENCRYPTION_KEY_B64  Base64 of the 32-byte pack key (compiled in)
#   VT_TRANSLATION_SIGNING_KEY_FILE    PEM file of the matching Ed25519 private key (build only)
# When neither key is given, configure makes a development key set once in
# <build>/translation-keys (private key mode 0600) and uses it. No key and no pack is ever
# written into the source tree.

set(VT_TRANSLATION_PUBLIC_KEY_B64 "" CACHE STRING
    "Base64 of the Ed25519 public key that verifies language packs (empty: development keys)")
set(VT_TRANSLATION_ENCRYPTION_KEY_B64 "" CACHE STRING
    "Base64 of the 32-byte key that decrypts language packs (empty: development keys)")
set(VT_TRANSLATION_SIGNING_KEY_FILE "" CACHE FILEPATH
    "PEM file of the Ed25519 private key that signs the packs built here")

set(_key_dir ${CMAKE_BINARY_DIR}/translation-keys)
file(MAKE_DIRECTORY ${_key_dir})

# vt_private_file(<path> <content>): writes a key file readable by its owner only, and only
# when its content changes (so the packs are rebuilt just then).
function(vt_private_file path content)
  if(EXISTS ${path})
    file(READ ${path} _old)
    if(_old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
  file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()

if(VT_TRANSLATION_PUBLIC_KEY_B64 STREQUAL "" AND VT_TRANSLATION_ENCRYPTION_KEY_B64 STREQUAL "")
  find_program(VT_OPENSSL_EXECUTABLE openssl REQUIRED)
  set(_signing ${_key_dir}/dev_signing.pem)
  if(NOT EXISTS ${_signing})
    message(STATUS "Generating development language-pack keys in ${_key_dir}")
    execute_process(COMMAND ${VT_OPENSSL_EXECUTABLE} genpkey -algorithm ED25519 -out ${_signing}
                    RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "openssl genpkey failed: ${_err}")
    endif()
    file(CHMOD ${_signing} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  if(NOT EXISTS ${_key_dir}/dev_encryption.b64)
    execute_process(COMMAND ${VT_OPENSSL_EXECUTABLE} rand -base64 32
                    OUTPUT_VARIABLE _sym OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "openssl rand failed")
    endif()
    vt_private_file(${_key_dir}/dev_encryption.b64 "${_sym}")
  endif()
  # The public key in DER is a fixed 12-byte prefix and the 32 raw bytes; 12 bytes are whole
  # Base64 groups, so the raw key's Base64 is the last 44 characters of the DER's Base64.
  execute_process(COMMAND ${VT_OPENSSL_EXECUTABLE} pkey -in ${_signing} -pubout
                  OUTPUT_VARIABLE _pem RESULT_VARIABLE _rc)
  string(REGEX REPLACE "-----[A-Z ]+-----|\n" "" _der_b64 "${_pem}")
  string(LENGTH "${_der_b64}" _len)
  if(NOT _rc EQUAL 0 OR NOT _len EQUAL 60 OR NOT _der_b64 MATCHES "^MCowBQYDK2VwAyEA")
    message(FATAL_ERROR "Cannot read the development public key from ${_signing}")
  endif()
  string(SUBSTRING "${_der_b64}" 16 44 _public_b64)
  file(READ ${_key_dir}/dev_encryption.b64 _encryption_b64)
  string(STRIP "${_encryption_b64}" _encryption_b64)
  set(_encryption_file ${_key_dir}/dev_encryption.b64)
else()
  set(_public_b64 "${VT_TRANSLATION_PUBLIC_KEY_B64}")
  set(_encryption_b64 "${VT_TRANSLATION_ENCRYPTION_KEY_B64}")
  set(_signing "${VT_TRANSLATION_SIGNING_KEY_FILE}")
  set(_encryption_file ${_key_dir}/encryption.b64)
  vt_private_file(${_encryption_file} "${_encryption_b64}")
endif()

# On the one file that reads them: the development keys differ from build folder to build
# folder, and every other file of the library stays cacheable across folders.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/core/config.cpp TARGET_DIRECTORY vt_core APPEND PROPERTY
  COMPILE_DEFINITIONS VT_TRANSLATION_PUBLIC_KEY_B64="${_public_b64}"
  VT_TRANSLATION_ENCRYPTION_KEY_B64="${_encryption_b64}")

set(_packs)
if(_public_b64 STREQUAL "" OR _encryption_b64 STREQUAL "" OR _signing STREQUAL "")
  message(WARNING "Language packs are not built: set VT_TRANSLATION_PUBLIC_KEY_B64, "
                  "VT_TRANSLATION_ENCRYPTION_KEY_B64 and VT_TRANSLATION_SIGNING_KEY_FILE together "
                  "(or none of them for development keys).")
else()
  file(GLOB _catalogues CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/locales/*.json)
  foreach(_catalogue ${_catalogues})
    get_filename_component(_lang ${_catalogue} NAME_WE)
    set(_pack ${VT_STAGE_DIR}/locales/${_lang}.lng)
    add_custom_command(
      OUTPUT ${_pack}
      COMMAND vt_pack_builder --format v3 --lang ${_lang} --signing-key ${_signing}
              --encryption-key-file ${_encryption_file} --expect-public-key ${_public_b64}
              --output ${_pack} ${_catalogue}
      DEPENDS ${_catalogue} vt_pack_builder ${_signing} ${_encryption_file}
      COMMENT "Building language pack ${_lang}.lng"
      VERBATIM)
    list(APPEND _packs ${_pack})
  endforeach()
endif()
add_custom_target(vt_language_packs ALL DEPENDS ${_packs})

# The documents the Help page opens, copied as they are.
file(GLOB _docs LIST_DIRECTORIES false CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*)
set(_staged_docs)
foreach(_doc ${_docs})
  get_filename_component(_name ${_doc} NAME)
  add_custom_command(
    OUTPUT ${VT_STAGE_DIR}/docs/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_doc} ${VT_STAGE_DIR}/docs/${_name}
    DEPENDS ${_doc}
    VERBATIM)
  list(APPEND _staged_docs ${VT_STAGE_DIR}/docs/${_name})
endforeach()
add_custom_target(vt_stage_docs ALL DEPENDS ${_staged_docs})
