// SPDX-License-Identifier: MIT
// The loopback world the real program is started in for the end-to-end walks: a private
// application-data and settings folder holding a sealed sign-in token (so it starts signed
// in) and a tool folder with a stand-in yt-dlp (so no first-run dialog appears), the Data API
// and token endpoint fakes, the release site, the maker's server, and a short clip served over
// loopback http that the stand-in yt-dlp resolves every video to. The program reaches all of
// them through the environment it inherits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "support/fake_google.h"
#include "support/fake_release_site.h"
#include "support/http_fake.h"
#include "support/media_clip.h"
#include "support/temp_env.h"
#include "support/test_ca.h"

namespace vt::test {

class AtspiSession;
struct AccessibleNode;

/// One row of the canned search answer.
struct RoadVideo {
  std::string id;
  std::string title;
  std::string channel;
  std::string duration_iso;  ///< as the Data API sends it ("PT4M13S")
  std::string duration;      ///< as the list shows it ("4:13")
};

class MainRoad {
 public:
  /// The query the walks type, and the rows the Data API answers it with.
  static constexpr const char* QUERY = "otters";
  [[nodiscard]] static const std::vector<RoadVideo>& videos();

  /// Sets everything up; check `ok()`.
  MainRoad();
  ~MainRoad();
  MainRoad(const MainRoad&) = delete;
  MainRoad& operator=(const MainRoad&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  /// The staged program.
  [[nodiscard]] static std::string program_path();
  /// The main window's title.
  [[nodiscard]] static std::string main_title();

  [[nodiscard]] const TempAppData& app() const { return app_; }
  [[nodiscard]] FakeYoutubeApi& api() { return api_; }
  [[nodiscard]] FakeTokenEndpoint& tokens() { return tokens_; }
  /// The maker's server (release manifest, client configuration, statistics): 404 for all
  /// until a test routes a path.
  [[nodiscard]] HttpFake& maker() { return *maker_; }
  [[nodiscard]] FakeReleaseSite& releases() { return releases_; }
  /// Stores the sign-in token anew, its access token valid for `valid_for` (negative: expired).
  void save_token(std::chrono::seconds valid_for = std::chrono::hours(1));
  /// The sign-in withdrawn while the access token the program holds is still valid: the Data
  /// API answers `resources` with 401 and the token endpoint refuses every refresh with the
  /// OAuth `error` and `status` ("invalid_grant" and 400 for a revoked grant, "invalid_client"
  /// and 401 for a client that is no longer valid).
  void withdraw_sign_in(const std::vector<std::string>& resources, const std::string& error, int status);
  /// Empties the tool folder, as on a first run: the program then downloads yt-dlp and Deno.
  void remove_tools();
  /// Starts signed out: the stored token goes, and the user's own desktop OAuth client (as
  /// downloaded, client_secret.json in the settings folder) points at the token fake. False
  /// when a file could not be written.
  bool sign_out_with_own_client();
  /// Registers a stand-in web browser as the desktop's default for web addresses (the user's
  /// own XDG folders, which the program's desktop shell reads): it writes each address it is
  /// given to `opened`, one line each.
  void register_stand_in_browser(const std::filesystem::path& opened) const;
  /// The same for video and audio files: a stand-in player, the desktop's default for them,
  /// writes each file address it is given to `opened`.
  void register_stand_in_player(const std::filesystem::path& opened) const;
  /// Serves the clip anew, `seconds` long, with `streams` as subtitle streams; false when ffmpeg
  /// failed.
  bool serve_subtitled_clip(const std::vector<SubtitleStream>& streams, double seconds = 30.0);
  /// The clip's loopback address, and the stand-in yt-dlp that resolves every video to it.
  [[nodiscard]] std::string clip_url() const;
  [[nodiscard]] std::string ytdlp_path() const;
  /// Every call of the stand-in yt-dlp so far, one line each: the wall-clock time it started
  /// (nanoseconds since the epoch), a space and its arguments.
  [[nodiscard]] std::vector<std::string> ytdlp_calls() const;
  /// Requests for the clip so far.
  [[nodiscard]] std::size_t clip_requests() const;
  /// The program's error log.
  [[nodiscard]] std::string error_log() const;
  /// What the program stored, read from its database as the History page reads it, newest
  /// first: the queries of the search history and the video ids of the playback history.
  [[nodiscard]] std::vector<std::string> stored_searches() const;
  [[nodiscard]] std::vector<std::string> stored_plays() const;

 private:
  void write_tools();
  void route_api();
  /// A desktop application `name` (a script writing each address it is given to `opened`), made
  /// the default for `types` in the user's XDG folders; the defaults registered before stay.
  void register_stand_in(const std::string& name, const std::vector<std::string>& types,
                         const std::filesystem::path& opened) const;

  TempAppData app_;
  const TestCa& ca_;
  FakeYoutubeApi api_;
  FakeTokenEndpoint tokens_;
  FakeReleaseSite releases_;
  std::unique_ptr<HttpFake> maker_;
  HttpFake media_;
  std::unique_ptr<LoopbackEndpoints> endpoints_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string error_;
};

/// A process that does nothing and whose command line names "orca": the program speaks only
/// while a screen reader runs, and it knows Orca by its command line; with this stand-in
/// running, its speech goes to speech-dispatcher as it does under Orca, without Orca's own
/// speech around it. Its process name is not "orca", so an Orca of this user started beside it
/// does not take it for a second Orca and refuse to start.
class ScreenReaderStandIn {
 public:
  ScreenReaderStandIn();
  ~ScreenReaderStandIn();
  ScreenReaderStandIn(const ScreenReaderStandIn&) = delete;
  ScreenReaderStandIn& operator=(const ScreenReaderStandIn&) = delete;
  [[nodiscard]] bool ok() const { return pid_ > 0; }
  [[nodiscard]] int pid() const { return pid_; }

 private:
  int pid_ = -1;
};

/// Polls `lines()` until a line from index `from` on contains `text` (bounded); all lines by
/// then.
std::vector<std::string> wait_for_line(const std::function<std::vector<std::string>()>& lines,
                                       const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// Polls the program's windows over AT-SPI until one whose title holds `part` (and is not
/// `except`) shows; its full title, or "" when none came, with `why` (when given) naming the
/// windows shown instead or the reader's failure.
std::string wait_for_window_titled(AtspiSession& session, const std::string& part, const std::string& except,
                                   std::string* why = nullptr,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// Types MainRoad::QUERY into the main window's search box, waits for its rows and plays the
/// first with Enter: the player window's title once it is active and `spoken` has "Playing"
/// with the first video's title; "" with `why` set when a step failed. The list's name and the
/// words spoken are those of the test process's language (`vt::set_language`).
std::string play_first_search_result(AtspiSession& session,
                                     const std::function<std::vector<std::string>()>& spoken,
                                     std::string& why);

/// What the program says once it is ready for the keyboard.
inline constexpr const char* READY = "Vellumtide is ready.";
/// The focus is in the search box (named "Search", or labelled by it).
[[nodiscard]] bool in_search_box(const AccessibleNode& node);
/// Reads the main window until its status bar says the program is not signed in (bounded);
/// false when it never did.
bool wait_for_signed_out_status(AtspiSession& session);

/// The search's three rows are listed and the first has the focus: where Enter plays it and
/// Ctrl+D downloads it.
[[nodiscard]] bool search_rows_listed(const Record& table);
/// Reads the table named `name` (with the cells of `rows`) until `accept` takes it, for 20
/// seconds at most; the last answer.
Record wait_for_table(AtspiSession& session, const std::string& name,
                      const std::function<bool(const Record&)>& accept, const std::vector<int>& rows = {0});
/// The text of one cell of a table `AtspiSession::table` read (its row among those asked for);
/// "" when it was not read.
[[nodiscard]] std::string table_cell(const Record& table, int row, int column);

/// The key names that type `text` (letters, digits and the few signs an address holds).
[[nodiscard]] std::vector<std::string> keys_for(const std::string& text);
/// The Alt key a screen reader announces on the showing control `role` named `name`, as a key
/// to press ("alt+s"); "" when it announces none.
[[nodiscard]] std::string announced_alt_key(const std::vector<AccessibleNode>& nodes, const std::string& role,
                                            const std::string& name);

/// True when a line from index `from` on contains `text`.
[[nodiscard]] bool any_line_contains(const std::vector<std::string>& lines, std::size_t from,
                                     const std::string& text);
/// The keys the main window answers with Alt without announcing them on a control.
inline constexpr const char* FRAME_ALT_KEYS = "fldurt123456789";
/// The same on the usual keyboard of `language`, with the letters on the keys of those
/// shortcuts where it does not type the shortcut's own (the key pressed matches then): AZERTY's
/// é, è and ç on the keys of 2, 7 and 9, the Arabic letters on the keys of F, L, D, U, R and T.
[[nodiscard]] inline std::string frame_alt_keys(std::string_view language) {
  if (language == "fr") return std::string(FRAME_ALT_KEYS) + "\u00e9\u00e8\u00e7";
  if (language == "ar")
    return std::string(FRAME_ALT_KEYS) + "\u0628\u0645\u064a\u0639\u0642\u0641";  // ب م ي ع ق ف
  return FRAME_ALT_KEYS;
}

/// How many lines from index `from` on contain `text`.
[[nodiscard]] std::size_t lines_containing(const std::vector<std::string>& lines, std::size_t from,
                                           const std::string& text);
/// The first sentence of `text` (through its first ". "): the speech server hears a message
/// sentence by sentence, one line each.
[[nodiscard]] std::string first_sentence(const std::string& text);
/// `text` as the speech server's log writes it: an ellipsis character becomes three dots and a
/// no-break space (French before a colon) a plain one.
[[nodiscard]] std::string as_spoken(std::string text);
/// The lines as one text for failure messages.
[[nodiscard]] std::string joined_lines(const std::vector<std::string>& lines);

}  // namespace vt::test
