# The fuzz targets, read by this folder's CMakeLists.txt (which runs each as a test) and by
# project/CMakeLists.txt (which builds them with clang). Per target: NAME (the entry file is
# fuzz_<NAME>.cpp here, the seeds are in corpus/<NAME>/), SOURCES (program files it needs, from
# the repository root), PACKAGES (CMake packages to find) and LIBS (targets they provide).

vt_fuzz_target(NAME link_parser
  SOURCES src/utils/media_navigation.cpp src/utils/url_codec.cpp src/base/utf8.cpp
          src/base/unicode_tables.cpp src/base/json.cpp
  PACKAGES CURL
  LIBS CURL::libcurl)

vt_fuzz_target(NAME text_cleaner
  SOURCES src/utils/text_utils.cpp src/utils/html_entities.cpp src/utils/html_entities_table.cpp
          src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp)

vt_fuzz_target(NAME language_pack
  SOURCES src/core/language_pack.cpp src/base/errors.cpp src/base/json.cpp src/base/bounded_file.cpp
          src/base/utf8.cpp src/base/unicode_tables.cpp
  PACKAGES OpenSSL ZLIB
  LIBS OpenSSL::Crypto ZLIB::ZLIB sodium)

vt_fuzz_target(NAME sessions_backup
  SOURCES src/persistence/sessions_backup_file.cpp src/persistence/playback_session_repository.cpp
          src/persistence/repository_support.cpp src/persistence/session_payloads.cpp src/persistence/media_records.cpp
          src/platform/atomic_file.cpp src/base/write_all.cpp src/base/bounded_file.cpp src/base/errors.cpp
          src/persistence/sqlite_connection.cpp src/base/clock.cpp src/base/time_text.cpp src/base/stdout_lines.cpp
          src/utils/text_utils.cpp src/utils/html_entities.cpp src/utils/html_entities_table.cpp
          src/utils/url_codec.cpp src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp
  PACKAGES SQLite3 CURL
  LIBS SQLite::SQLite3 CURL::libcurl)

vt_fuzz_target(NAME api_answer
  SOURCES src/services/youtube/search_service.cpp src/services/youtube/details.cpp
          src/services/youtube/item_details.cpp src/services/youtube/read.cpp src/services/youtube/formatting.cpp
          src/services/youtube/channel_resolver.cpp src/utils/media_navigation.cpp src/utils/url_codec.cpp
          src/utils/text_utils.cpp src/utils/html_entities.cpp src/utils/html_entities_table.cpp
          src/base/clock.cpp src/base/time_text.cpp src/base/stdout_lines.cpp src/base/errors.cpp
          src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp src/core/named_format.cpp
          src/base/cancellation.cpp
  PACKAGES CURL
  LIBS CURL::libcurl)

vt_fuzz_target(NAME release_json
  SOURCES src/services/tools/component_answers.cpp src/services/tools/component_versions.cpp src/base/errors.cpp
          src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp)

vt_fuzz_target(NAME checksum_file
  SOURCES src/services/tools/component_answers.cpp src/services/tools/component_versions.cpp src/base/errors.cpp
          src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp)

vt_fuzz_target(NAME token_file
  SOURCES src/security/token_crypto.cpp src/security/oauth_credentials.cpp src/platform/data_protection.cpp
          src/platform/private_folder.cpp src/platform/atomic_file.cpp src/base/write_all.cpp src/platform/machine_identity.cpp
          src/base/errors.cpp src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp
  PACKAGES OpenSSL
  LIBS OpenSSL::Crypto sodium)

vt_fuzz_target(NAME ytdlp_output
  SOURCES src/base/errors.cpp src/base/utf8.cpp src/base/unicode_tables.cpp src/base/json.cpp)
