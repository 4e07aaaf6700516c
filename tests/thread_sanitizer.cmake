# The tests that run the threaded classes on real threads (the dispatcher and spawned workers,
# the controllers' workers, the searcher's kept thread and the search page's worker, the
# information lookup, the download engine, the subtitle and lyrics lookups, the speech queue and
# availability dispatcher, the default-browser lookup, the database's writer, the Library page,
# the History and Favorites pages' reads and the comment dialogs whose workers answer windows,
# the component and usage-statistics workers, the sign-in and its refreshes, the tests' loopback
# servers under clients that stall them, the error log, the settings' writers (the ordered one
# and the one that waits for another process's lock), the mpv layer's event thread, the player
# window and its lyrics, the program's wiring, the child processes' reapers, the Downloads list's
# row looks, the Settings and Downloads pages' workers;
# the Settings page's own test is left out: its host is a recording stand-in and the page starts
# no thread, while its update action runs on real threads in settings_page_wiring_test) run once
# more in a program built with ThreadSanitizer (label "threads"; scripts/test-threads runs them
# alone).
#
# ThreadSanitizer sees a race only where both sides are instrumented, and an order it did not
# see (a reference count or an atomic flag changed in uninstrumented code) is no order to it: a
# shared_ptr whose last owner lets go in an uninstrumented library reads as a race with its
# deleter. So every source of the program is compiled into this one again with the sanitizer,
# layer by layer (the same units as the layer's library, so no two files share a unit
# that do not already), and so are the test support and the chosen tests. Only the outside
# libraries run uninstrumented (the toolkit, GLib, libcurl, SQLite, libmpv, libspeechd and our C
# speech library): their locks are seen through the pthread calls the sanitizer intercepts.
# -O1, as ThreadSanitizer's own guide advises: its reports keep their frames, and the program
# builds faster than at -O2.
set(VT_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer -O1)

# What every instrumented unit is compiled with: one set of flags, so one precompiled header
# serves them all.
add_library(vt_tsan_flags INTERFACE)
target_compile_options(vt_tsan_flags INTERFACE ${VT_TSAN_FLAGS})
target_include_directories(vt_tsan_flags INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(vt_tsan_flags INTERFACE VT_PACKAGED=$<BOOL:${VT_PACKAGED}>)
target_link_libraries(vt_tsan_flags INTERFACE
  nlohmann_json::nlohmann_json Threads::Threads OpenSSL::SSL OpenSSL::Crypto PkgConfig::SODIUM ZLIB::ZLIB
  PkgConfig::GLIB PkgConfig::GIO PkgConfig::GTK3 PkgConfig::X11 PkgConfig::LIBZIP PkgConfig::ICU_I18N PkgConfig::ICU_UC CURL::libcurl SQLite::SQLite3
  httplib::httplib vt_wx vt_mpv_headers GTest::gtest GTest::gmock PkgConfig::XCB PkgConfig::XAU PkgConfig::WAYLAND_CLIENT ${CMAKE_DL_LIBS})

# The precompiled header of the instrumented units, built once by the first of them.
set(_tsan_pch_owner "")
# vt_tsan_units(<name> <sources...>): an object library of instrumented units.
function(vt_tsan_units name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PRIVATE vt_tsan_flags)
  vt_warnings(${name})
  vt_unity(${name})
  if(_tsan_pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${_tsan_pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h <wx/wx.h>)
    set(_tsan_pch_owner ${name} PARENT_SCOPE)
  endif()
endfunction()

# The program's sources, layer by layer, as their libraries list them.
set(_tsan_objects)
foreach(_layer base core platform platform_gui utils utils_gui prism persistence security services player ui app)
  get_target_property(_sources vt_${_layer} SOURCES)
  vt_tsan_units(vt_tsan_${_layer} ${_sources})
  list(APPEND _tsan_objects vt_tsan_${_layer})
endforeach()
# The files that name the source or staging folders, as in their libraries.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/core/config.cpp ${PROJECT_SOURCE_DIR}/src/core/translations.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/diagnostics.cpp ${PROJECT_SOURCE_DIR}/src/utils/resource_paths.cpp
  APPEND PROPERTY COMPILE_DEFINITIONS VT_SOURCE_DIR_FOR_DEV_LAYOUT="${PROJECT_SOURCE_DIR}")
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/prism/native_library.cpp
  APPEND PROPERTY COMPILE_DEFINITIONS VT_PRISM_DEV_STAGE_DIR="${VT_STAGE_DIR}")
# The language packs' keys (cmake/VtResources.cmake).
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/core/config.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  VT_TRANSLATION_PUBLIC_KEY_B64="${_public_b64}" VT_TRANSLATION_ENCRYPTION_KEY_B64="${_encryption_b64}")

# The test support (fakes, sessions, the GUI test entry) and the ThreadSanitizer settings.
file(GLOB _tsan_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
list(FILTER _tsan_support EXCLUDE REGEX "/test_main\\.cpp$")
vt_tsan_units(vt_tsan_support ${_tsan_support} ${CMAKE_CURRENT_SOURCE_DIR}/support/sanitizer/thread_options.cpp)
target_compile_definitions(vt_tsan_support PRIVATE
  VT_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VT_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/support/sanitizer/thread_options.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VT_TSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/support/sanitizer/thread_suppressions.txt")
list(APPEND _tsan_objects vt_tsan_support)

# The chosen tests, folder by folder (a folder's files share units in its own program too).
set(_tsan_tests
  "base: dispatcher_test threads_test"
  "support/sanitizer: suppression_probes_test"
  "platform: process_runner_test shell_test"
  "utils: error_logger_test gui/wx_dispatcher_test registry_config_test settings_writer_test"
  "persistence: async_writes_test history_test"
  "prism: availability_dispatcher_test custom_backend_test prism_testing_support speech_test"
  "services: loopback_servers_test"
  "services/downloads: download_manager_test workers_test process_test"
  "services/youtube: search_test expiring_cache_test"
  "services/sign_in: youtube_auth_test youtube_login_test authorized_transport_test sign_in_attacks_test"
  "services/tools: component_updates_test component_transport_test"
  "services/program: analytics_test"
  "services/lyrics: lyrics_service_test provider_health_test"
  "player_components: subtitle_manager_test lyrics_manager_test interaction_controller_test backend_recovery_test media_loading_test mpv_layer_test backend_controller_test playback_failure_test player_window_test"
  "ui: panels/library_panel_test panels/history_panel_reads_test panels/favorites_panel_reads_test dialogs/comment_dialogs_test dialogs/component_download_test lists/downloads_list_test"
  "app: settings/settings_page_wiring_test settings/account_controller_test settings/analytics_controller_test downloads/downloads_page_test downloads/download_engine_wiring_test playback/item_information_test library/expired_token_actions_test library/withdrawn_sign_in_actions_test search/collection_navigation_controller_test search/search_navigation_controller_test playback/media_playback_test playback/player_dialogs_test library/favorite_controller_test library/rating_controller_test library/playlist_controller_test library/subscription_controller_test library/channel_subscription_sync_test settings/update_controller_test wiring/lifecycle_controller_test wiring/outside_ends_test playback/player_lyrics_test wiring/application_wiring_test")
foreach(_entry ${_tsan_tests})
  string(REGEX REPLACE ":.*" "" _folder "${_entry}")
  string(REGEX REPLACE "^[^:]*: *" "" _names "${_entry}")
  separate_arguments(_names)
  set(_files)
  foreach(_name ${_names})
    list(APPEND _files ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/${_name}.cpp)
  endforeach()
  vt_source_dir_for_readers(${_files})
  string(REPLACE "/" "_" _unit "${_folder}")
  vt_tsan_units(vt_tsan_tests_${_unit} ${_files})
  list(APPEND _tsan_objects vt_tsan_tests_${_unit})
endforeach()

# Of those files, the cases that run on one thread alone (the speech facade's own rules, the
# search service's shaping of pages, the play launch's checks, the dialogs' wiring, the settings
# store's readers and writers) are left to their layers' programs.
set(_tsan_one_thread_cases
  SpeechTest.OnLinuxTheScreenReaderIsOrcaAlone SpeechTest.EqualPrioritiesAreTriedInTheListOrder
  SpeechTest.HigherPriorityWinsAndEachPriorityIsAskedOnce SpeechTest.FailingPriorityReadFallsBackToTheListOrder
  SpeechTest.FailingExistsPassesOverThatReaderOnly SpeechTest.OperatingSystemErrorWhileRankingReachesTheCaller
  SpeechTest.UnusableCandidatesAreSkippedWithinOneProbe SpeechTest.NothingToSayCostsNothing
  SpeechTest.NulsAreRemovedAndNothingElseChanges SpeechTest.ReprobesAtMostEveryTwoSeconds
  SpeechTest.FailedContextIsMadeAgainAtTheNextDueProbe SpeechTest.SpeakFailureForcesOneReprobeAndOneRetry
  SpeechTest.TwoFailuresDropTheMessageAndHoldTheNextProbe SpeechTest.StopOnlyWhenSupportedAndAFailingStopKeepsTheReader
  SpeechTest.CloseStopsDropsTheReaderThenTheContextOnce
  SearchServiceTest.* SearchRequestTest.* MediaPlaybackTest.* CurrentVideoIdInItems.*
  RegistryConfigTest.EveryValueTypeThroughEveryReader RegistryConfigTest.MissingKeyOrValueGivesTheDefaultAndCreatesNothing
  RegistryConfigTest.AnUnreadableStoreGivesDefaults RegistryConfigTest.WritersStoreTheirTypeAndEveryReaderReadsIt
  RegistryConfigTest.WriteIntOutsideTheStoredRangeReportsFailureAndKeepsTheValue
  RegistryConfigTest.AWriteFailureIsReportedAndLeavesTheOldValue
  PlayerDialogs.ThePlayersChooserIsTheAgeVerificationDialog PlayerDialogs.BookmarksAndInteractionsGetTheProgramsOwnDialogs)
list(JOIN _tsan_one_thread_cases ":" _tsan_left_out)

add_executable(vt_threads_tests)
target_link_libraries(vt_threads_tests PRIVATE ${_tsan_objects} vt_tsan_flags)
target_link_options(vt_threads_tests PRIVATE -fsanitize=thread)
# The speech library the binding's tests load.
add_dependencies(vt_threads_tests prism)
# A kernel that spreads its mappings wider than this compiler's ThreadSanitizer knows stops it at
# start ("unexpected memory mapping"); without address randomisation its layout always fits.
find_program(VT_SETARCH setarch)
if(VT_SETARCH)
  set_target_properties(vt_threads_tests PROPERTIES CROSSCOMPILING_EMULATOR "${VT_SETARCH};-R")
endif()
gtest_discover_tests(vt_threads_tests
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  DISCOVERY_MODE PRE_TEST
  TEST_PREFIX "threads."
  TEST_FILTER "-${_tsan_left_out}"
  PROPERTIES LABELS threads ENVIRONMENT "VT_TEST=1")
