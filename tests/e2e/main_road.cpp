// SPDX-License-Identifier: MIT
#include "e2e/main_road.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/config.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "platform/private_folder.h"
#include "security/token_store.h"
#include "support/atspi_session.h"
#include "support/fake_read_service.h"
#include "support/media_clip.h"

// Sets up the surroundings in which the end-to-end tests start the real program, and drives that
// program once it runs. The MainRoad constructor starts the loopback servers, makes the clip, sets
// the environment, writes the tool folder and stores a token, in that order, so a test builds it
// and checks ok() before it starts the program. Later calls change single parts, such as the token
// or the clip, or read back what the program left behind. The free functions poll the
// accessibility session or the spoken lines until a condition holds or time runs out, and mostly
// report failure through an empty or false result.
extern char** environ;

namespace vt::test {

namespace fs = std::filesystem;

namespace {

// Has to match the name "clip.mp4" the constructor gives the file: clip_url() builds the address
// from it, and clip_requests() looks for it in the request paths.
constexpr const char* CLIP_ID = "clip";

}  // namespace

const std::vector<RoadVideo>& MainRoad::videos() {
  static const std::vector<RoadVideo> rows = {
      {"otterVid001", "Otters holding hands", "River Channel", "PT4M13S", "4:13"},
      {"otterVid002", "Sea otter cracks a shell", "Coast Channel", "PT2M05S", "2:05"},
      {"otterVid003", "Otter pups learn to swim", "River Channel", "PT10M00S", "10:00"},
  };
  return rows;
}

std::string MainRoad::program_path() { return std::string(VT_STAGE_DIR) + "/vellumtide"; }

// The exact window name the tests send keys to. wait_for_window_titled() also takes it as the
// window to leave out when it looks for a player.
std::string MainRoad::main_title() {
  return std::string(config::APP_NAME) + " v" + std::string(config::APP_VERSION);
}

MainRoad::MainRoad() : ca_(TestCa::shared()), api_(&ca_), tokens_(&ca_), releases_(ca_) {
  // The maker's server knows nothing: no client configuration, release manifest or statistics.
  maker_ = HttpFake::https(ca_);
  // Started before its base_url() is handed to LoopbackEndpoints below.
  maker_->start();
  // The clip every video resolves to, over plain loopback http as a stream address would be.
  const fs::path media_dir = app_.root() / "media";
  fs::create_directories(media_dir);
  if (!make_test_clip(media_dir / "clip.mp4", 30.0)) {
    error_ = "ffmpeg could not make the clip";
    return;
  }
  // Maps the folder onto the address clip_url() gives: media/clip.mp4 on disk is served as
  // /media/clip.mp4.
  media_.server().set_mount_point("/media", media_dir.string());
  media_.start();

  // Each ScopedEnv is held in env_, so the variables last as long as this object. A program
  // started before it is built does not inherit them.
  const auto set = [this](const std::string& name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  endpoints_ = std::make_unique<LoopbackEndpoints>(ca_, api_, tokens_, maker_->base_url());
  set("VELLUMTIDE_GITHUB_API_URL", releases_.base_url());
  set("VELLUMTIDE_GITHUB_URL", releases_.base_url());
  set("VELLUMTIDE_DENO_DOWNLOAD_URL", releases_.base_url());
  set("VELLUMTIDE_COMPONENT_CA_BUNDLE", ca_.ca_file().string());
  // The program's texts in English whatever the machine's language.
  set("LANG", "en_US.UTF-8");
  set("LC_ALL", "");
  // libmpv has no sound card here.
  set("AUDIODEV", "null");

  route_api();
  write_tools();
  // Skipped after an earlier error, so that error_ keeps the first cause.
  if (ok()) save_token();
}

MainRoad::~MainRoad() = default;

// Search results and video details are built from the same rows, so an id found by the search also
// has its details. The duration is given only in the details, so the two answers have to stay in
// step.
void MainRoad::route_api() {
  Record items = Record::array();
  Record details = Record::array();
  for (const RoadVideo& video : videos()) {
    items.push_back(FakeReadService::search_result("video", video.id, video.title));
    items.back()["snippet"]["channelTitle"] = video.channel;
    details.push_back(FakeReadService::video(video.id, video.title, video.duration_iso));
    details.back()["snippet"]["channelTitle"] = video.channel;
  }
  api_.route("GET", "search", {FakeResponse(200, FakeReadService::list_response("search", items).dump())});
  api_.route("GET", "videos", {FakeResponse(200, FakeReadService::list_response("video", details).dump())});
  api_.route_canned("GET", "channels", "channels_list.json");
}

void MainRoad::write_tools() {
  // The tool folder as a first run leaves it, with a stand-in yt-dlp that answers every
  // resolution with the loopback clip (and records how it was called) and an idle Deno.
  const fs::path tools = fs::path(app_.app_data_dir()) / "yt-dlp";
  fs::create_directories(tools);
  ::chmod(app_.app_data_dir().c_str(), 0700);
  // The answer is fixed: the script never looks at the address it is asked for. Whichever video is
  // played, the record that comes back carries the second video's id and title.
  const RoadVideo& chosen = videos()[1];
  Record answer{{"id", chosen.id},
                {"title", chosen.title},
                {"uploader", chosen.channel},
                {"channel", chosen.channel},
                {"extractor", "youtube"},
                {"extractor_key", "Youtube"},
                {"webpage_url", "https://www.youtube.com/watch?v=" + chosen.id},
                {"duration", 30},
                {"url", clip_url()},
                {"ext", "mp4"},
                {"protocol", "http"}};
  const fs::path calls = app_.root() / "ytdlp_calls.txt";
  // The call is logged before the --version check, so version queries appear in ytdlp_calls() too.
  // Each line is the time in nanoseconds followed by the arguments. The quoted 'JSON' marker keeps
  // the shell from expanding a dollar sign or backquote inside the answer.
  std::ostringstream script;
  script << "#!/bin/sh\n"
         << "printf '%s %s\\n' \"$(date +%s%N)\" \"$*\" >> '" << calls.string() << "'\n"
         << "case \"$*\" in *--version*) echo 2025.01.01; exit 0;; esac\n"
         << "cat <<'JSON'\n"
         << answer.dump() << "\nJSON\n";
  // The temporary stream closes the file at the end of its statement. That has to happen before
  // the script is run, as Linux refuses to execute a file that is still open for writing.
  const auto write = [&](const std::string& name, const std::string& text, bool executable) {
    std::ofstream(tools / name, std::ios::binary) << text;
    if (executable) ::chmod((tools / name).c_str(), 0755);
  };
  write("yt-dlp", script.str(), true);
  // The same version the script prints for --version, so the record and the tool agree. The Deno
  // pair below differs only by the leading "v" in the file.
  write("version.txt", "2025.01.01", false);
  write("channel.txt", "stable", false);
  write("deno", "#!/bin/sh\necho 'deno 2.1.4'\n", true);
  write("deno_version.txt", "v2.1.4", false);
}

// Takes Deno away as well, since both tools share the folder. The call log lies outside it, so
// ytdlp_calls() still shows earlier calls. A folder already gone is no error.
void MainRoad::remove_tools() {
  std::error_code ec;
  fs::remove_all(fs::path(app_.app_data_dir()) / "yt-dlp", ec);
}

// Removes the stored token with its backup, then leaves a client configuration whose sign-in and
// token addresses lead to the loopback token server. The result speaks for the client file alone,
// because fs::permissions() sets ec afresh.
bool MainRoad::sign_out_with_own_client() {
  std::error_code ec;
  for (const char* name : {"youtube_token.dat", "youtube_token.dat.bak"})
    fs::remove(fs::path(app_.app_data_dir()) / name, ec);
  const fs::path settings = app_.home() / ".config" / "Vellumtide";
  platform::ensure_private_folder(settings);
  std::ofstream(settings / "client_secret.json")
      << client_config_json(tokens_.http().base_url() + "/o/oauth2/auth", tokens_.token_url());
  fs::permissions(settings / "client_secret.json", fs::perms::owner_read | fs::perms::owner_write, ec);
  return !ec && fs::exists(settings / "client_secret.json");
}

void MainRoad::register_stand_in_browser(const fs::path& opened) const {
  register_stand_in("vt-stand-in-browser", {"x-scheme-handler/http", "x-scheme-handler/https"}, opened);
}

void MainRoad::register_stand_in_player(const fs::path& opened) const {
  register_stand_in("vt-stand-in-player", {"video/mp4", "video/webm", "audio/mpeg", "audio/mp4"}, opened);
}

void MainRoad::register_stand_in(const std::string& name, const std::vector<std::string>& types,
                                 const fs::path& opened) const {
  const fs::path script = app_.root() / (name + ".sh");
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const fs::path applications = app_.home() / ".local" / "share" / "applications";
  fs::create_directories(applications);
  std::string mime_types;
  for (const std::string& type : types) mime_types += type + ";";
  std::ofstream(applications / (name + ".desktop"))
      << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script.string()
      << " %u\nMimeType=" << mime_types << "\nNoDisplay=true\n";
  fs::create_directories(app_.home() / ".config");
  const fs::path defaults = app_.home() / ".config" / "mimeapps.list";
  // Asked before the stream below is opened, as opening creates the file. The group header is thus
  // written once, and a player registered after a browser adds its lines under the same header.
  const bool first = !fs::exists(defaults);
  std::ofstream list(defaults, std::ios::app);
  if (first) list << "[Default Applications]\n";
  for (const std::string& type : types) list << type << "=" << name << ".desktop\n";
}

// The new clip is made under another name and then renamed over the old one. Within one folder the
// rename replaces the file in a single step, so a request never meets a half-written clip, and a
// failed build leaves the old clip in place.
bool MainRoad::serve_subtitled_clip(const std::vector<SubtitleStream>& streams, double seconds) {
  // The address stays the same: the player reads the container, not the name.
  const fs::path clip = app_.root() / "media" / "clip.mp4";
  const fs::path made = app_.root() / "media" / "subtitled.mkv";
  if (!make_test_clip_with_subtitles(made, seconds, streams)) return false;
  std::error_code ec;
  fs::rename(made, clip, ec);
  return !ec;
}

// Writes the token through the program's own credential store class, so the file has the form the
// program reads. The token address is the loopback server's, which is where a refresh goes.
void MainRoad::save_token(std::chrono::seconds valid_for) {
  security::CredentialsFields fields;
  fields.token = "ya29.road-access";
  fields.refresh_token = "1//road-refresh";
  fields.token_uri = tokens_.token_url();
  fields.client_id = "road-client.apps.googleusercontent.com";
  fields.client_secret = "GOCSPX-road";
  fields.scopes =
      std::vector<std::string>(config::YOUTUBE_API_SCOPES.begin(), config::YOUTUBE_API_SCOPES.end());
  // A zero or negative valid_for stores a token that has already expired.
  fields.expiry = security::utc_now() + valid_for;
  const fs::path folder = app_.app_data_dir();
  security::EncryptedCredentialStore::Options options;
  options.token_uri = tokens_.token_url();
  security::EncryptedCredentialStore store((folder / "youtube_token.dat").string(),
                                           (folder / "youtube_token.json").string(), *fields.scopes, options);
  // Failures become error_ instead of leaving the function, since the constructor calls it and
  // tests look at ok() and error().
  try {
    if (!store.save(std::make_shared<security::OAuthCredentials>(fields))) error_ = "the token was not saved";
  } catch (const std::exception& e) {
    error_ = std::string("the token was not saved: ") + e.what();
  }
}

// Both halves are needed: the listed resources answer GET with an authorization error, and the
// token server refuses, so a refresh cannot restore the sign-in. Resources not listed keep their
// routes.
void MainRoad::withdraw_sign_in(const std::vector<std::string>& resources, const std::string& error,
                                int status) {
  for (const std::string& resource : resources) api_.route("GET", resource, {auth_error()});
  tokens_.refuse(error, "The sign-in was withdrawn.", status);
}

std::vector<std::string> MainRoad::ytdlp_calls() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(app_.root() / "ytdlp_calls.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string MainRoad::clip_url() const { return media_.base_url() + "/media/" + CLIP_ID + ".mp4"; }

std::string MainRoad::ytdlp_path() const {
  return (fs::path(app_.app_data_dir()) / "yt-dlp" / "yt-dlp").string();
}

// Counts requests, not plays: a player that fetches the clip in several pieces adds one for each.
std::size_t MainRoad::clip_requests() const {
  std::size_t count = 0;
  for (const RecordedRequest& request : media_.requests()) {
    if (request.path.find(CLIP_ID) != std::string::npos) ++count;
  }
  return count;
}

std::string MainRoad::error_log() const { return read_file(fs::path(app_.app_data_dir()) / "errors.log"); }

namespace {

/// One text field of every row, as the database manager reads the rows.
std::vector<std::string> stored_texts(std::vector<Record> (persistence::DataManager::*read)(),
                                      const char* field) {
  // Opens the database a second time, in the test process. A row without the field gives an empty
  // string, so the result keeps one entry per row, in the order the manager returns them.
  persistence::DataManager data;
  std::vector<std::string> texts;
  for (const Record& row : (data.*read)()) texts.push_back(row.value(field, std::string()));
  data.shutdown();
  return texts;
}

}  // namespace

std::vector<std::string> MainRoad::stored_searches() const {
  return stored_texts(&persistence::DataManager::get_search_history, "query");
}

std::vector<std::string> MainRoad::stored_plays() const {
  return stored_texts(&persistence::DataManager::get_playback_history, "id");
}

ScreenReaderStandIn::ScreenReaderStandIn() {
  // A sleep whose first argument says "orca": the program reads a screen reader from its
  // command line, while its process name stays "sleep", so no Orca of this user (it refuses to
  // start beside a process named "orca") takes it for another one. Stand-ins need no lock and
  // run beside each other.
  std::string path = "/bin/sleep";
  std::string name = "orca";
  std::string seconds = "3600";
  char* argv[] = {name.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  // pid_ is set only when the spawn succeeds, which the destructor relies on. The argument of 3600
  // ends the sleep after an hour even if the destructor never runs.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0) pid_ = pid;
}

ScreenReaderStandIn::~ScreenReaderStandIn() {
  // The check matters: kill() with 0 would signal the test's own process group, and with -1 every
  // process it may signal. The waitpid() then reaps the child so that no zombie stays behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Returns the last lines read whether or not the text came, so callers check again with
// any_line_contains(). `from` is normally the line count taken before the key press, which keeps
// older speech from matching. The lines are read at least once, even with a zero timeout.
std::vector<std::string> wait_for_line(const std::function<std::vector<std::string>()>& lines,
                                       const std::string& text, std::size_t from,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> seen = lines();
  while (!any_line_contains(seen, from, text) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = lines();
  }
  return seen;
}

// Searches, waits for the rows, presses Return and waits until the player is active and its start
// has been spoken. Returns the player window's title, or an empty string with the reason in `why`.
std::string play_first_search_result(AtspiSession& session,
                                     const std::function<std::vector<std::string>()>& spoken,
                                     std::string& why) {
  const std::string main_title = MainRoad::main_title();
  std::vector<std::string> keys{"ctrl+l"};
  // Each character serves as its own key name, which holds for letters and digits; signs and
  // spaces need keys_for().
  for (char c : std::string(MainRoad::QUERY)) keys.emplace_back(1, c);
  keys.emplace_back("Return");
  if (!session.press(main_title, keys)) {
    why = session.error();
    return {};
  }
  // The texts of the language the test process has chosen (the program's, in a language walk).
  // Enter plays the row that has the focus: rows listed without it fail here, by name, rather
  // than as a player that never came.
  const Record results = wait_for_table(session, vt::_("accessible_search_results"), search_rows_listed);
  if (!search_rows_listed(results)) {
    why = "no search results with the first row focused: " + results.dump();
    return {};
  }
  // Taken before Return is pressed, so that only speech caused by the key can match.
  const std::size_t mark = spoken().size();
  if (!session.press(main_title, {"Return"})) {
    why = session.error();
    return {};
  }
  const RoadVideo& video = MainRoad::videos()[0];
  const std::string player_title = wait_for_window_titled(session, video.title, main_title, &why);
  if (player_title.empty() || !session.wait_until_active(player_title)) {
    // With no title, `why` already holds the account from wait_for_window_titled(); otherwise the
    // window came but did not become active, and the session knows the reason.
    why = "no player window: " + (player_title.empty() ? why : session.error());
    return {};
  }
  const std::string playing = vt::_("playing", {{"title", video.title}});
  const auto heard = wait_for_line(spoken, playing, mark, std::chrono::seconds(30));
  if (!any_line_contains(heard, mark, playing)) {
    why = "not said: " + playing + "\n" + joined_lines(heard);
    return {};
  }
  return player_title;
}

// A window counts only if its title holds `part`, is not exactly `except`, and already has
// children, so one that is still empty is waited for. The deadline is checked after each look,
// which gives at least one look. `why` may be null and is left alone on success.
std::string wait_for_window_titled(AtspiSession& session, const std::string& part, const std::string& except,
                                   std::string* why, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string shown;
  while (session.ok()) {
    shown.clear();
    for (const AccessibleNode& node : session.tree()) {
      if (node.depth != 0) continue;
      if (node.name != except && node.name.find(part) != std::string::npos && node.child_count > 0)
        return node.name;
      // Rebuilt on every look, so a failure tells what was shown last, for example 'Main'
      // (active), 'Player' (empty).
      shown += (shown.empty() ? "'" : ", '") + node.name + "'" +
               (node.has_state("active") ? " (active)" : "") + (node.child_count == 0 ? " (empty)" : "");
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (why != nullptr) {
    *why = !session.ok() ? session.error()
                         : "no window whose title holds '" + part + "' came; the program shows " +
                               (shown.empty() ? "none" : shown) +
                               (session.error().empty() ? "" : ": " + session.error());
  }
  return {};
}

// The box may carry its name itself or get it from a label, and either is accepted. The word is
// fixed, so this fits only a program running in English.
bool in_search_box(const AccessibleNode& node) {
  return node.role == "text" &&
         (node.name == "Search" || node.labelled_by == std::vector<std::string>{"Search"});
}

bool wait_for_signed_out_status(AtspiSession& session) {
  const std::string title = MainRoad::main_title();
  const std::string signed_out = _("status_not_logged_in");
  // A hundred looks 50 ms apart: about five seconds, plus the time the tree reads take.
  for (int i = 0; i < 100; ++i) {
    for (const AccessibleNode& node : session.tree(title)) {
      if (node.role == "label" && node.name == signed_out) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The default of -1 keeps a table without a focused row from passing as one focused on row 0. The
// is_object() test comes first because value() throws on anything but an object.
bool search_rows_listed(const Record& table) {
  return table.is_object() && table.value("rows", 0) == 3 && table.value("focused_row", -1) == 0;
}

// Gives up after 400 looks, about twenty seconds plus the reads, and returns the last table even
// if it was not accepted. Callers have to test the result again.
Record wait_for_table(AtspiSession& session, const std::string& name,
                      const std::function<bool(const Record&)>& accept, const std::vector<int>& rows) {
  Record table;
  for (int i = 0; i < 400; ++i) {
    table = session.table(name, rows);
    if (accept(table)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return table;
}

// Cells are kept under the row number as text, so row 1, column 0 is table["cells"]["1"][0].
// Anything absent or not a string gives an empty string. The contains() tests have to come first,
// as [] on a const object needs an existing key.
std::string table_cell(const Record& table, int row, int column) {
  const std::string key = std::to_string(row);
  if (!table.is_object() || !table.contains("cells") || !table["cells"].contains(key)) return {};
  const Record& cells = table["cells"][key];
  return cells.is_array() && static_cast<int>(cells.size()) > column && cells[column].is_string()
             ? cells[column].get<std::string>()
             : std::string();
}

// Turns text into key names for press(): "a b?" becomes "a", "space", "b", "question". Characters
// outside the table pass unchanged, one byte at a time, so the text has to be ASCII.
std::vector<std::string> keys_for(const std::string& text) {
  static const std::map<char, std::string> signs = {
      {':', "colon"}, {'/', "slash"}, {'.', "period"},     {'?', "question"}, {'=', "equal"},
      {' ', "space"}, {'-', "minus"}, {'_', "underscore"}, {'@', "at"},       {'&', "ampersand"}};
  std::vector<std::string> keys;
  for (char c : text) {
    const auto sign = signs.find(c);
    keys.push_back(sign == signs.end() ? std::string(1, c) : sign->second);
  }
  return keys;
}

// Turns a binding such as "<Alt>p" into "alt+p", the form press() takes; "<Alt>" is five
// characters long. Only showing nodes count, so a hidden control of the same name is passed over.
std::string announced_alt_key(const std::vector<AccessibleNode>& nodes, const std::string& role,
                              const std::string& name) {
  for (const AccessibleNode& node : nodes) {
    if (node.role == role && node.name == name && node.has_state("showing") &&
        node.key_binding.rfind("<Alt>", 0) == 0)
      return "alt+" + node.key_binding.substr(5);
  }
  return {};
}

// A `from` at or past the end gives false, which is the usual state before anything new has been
// said. An empty text matches any line from there on.
bool any_line_contains(const std::vector<std::string>& lines, std::size_t from, const std::string& text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return true;
  }
  return false;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
std::size_t lines_containing(const std::vector<std::string>& lines, std::size_t from,
                             const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = from; i < lines.size(); ++i) count += lines[i].find(text) != std::string::npos;
  return count;
}

// Keeps the full stop and drops the space: "Saved. Press Enter." gives "Saved.". Text without a
// full stop followed by a space comes back whole.
std::string first_sentence(const std::string& text) {
  const auto end = text.find(". ");
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

// Brings a program text into the form it has in the speech log: "Wait…" becomes "Wait...", and a
// no-break space becomes a plain one. The lengths are taken from the literals because both
// characters are several bytes long in UTF-8. Neither replacement contains what is searched for,
// so the loops end.
std::string as_spoken(std::string text) {
  for (std::size_t at = text.find("\u2026"); at != std::string::npos; at = text.find("\u2026", at)) {
    text.replace(at, std::string_view("\u2026").size(), "...");
  }
  for (std::size_t at = text.find("\u00a0"); at != std::string::npos; at = text.find("\u00a0", at)) {
    text.replace(at, std::string_view("\u00a0").size(), " ");
  }
  return text;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& line : lines) out << "  | " << line << "\n";
  return out.str();
}

}  // namespace vt::test
