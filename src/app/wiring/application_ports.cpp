// SPDX-License-Identifier: MIT
#include "app/wiring/application_ports.h"

#include "app/library/list_pages.h"
#include "app/search/search_navigation_controller.h"
#include "app/settings/account_controller.h"
#include "app/settings/settings_controller.h"
#include "app/settings/settings_state.h"
#include "base/time_text.h"
#include "core/config.h"
#include "persistence/data_manager.h"
#include "player_components/mpv/ending_cores.h"
#include "player_components/mpv/mpv_layer.h"
#include "player_components/player_window.h"
#include "services/downloads/download_manager.h"
#include "services/sign_in/youtube_auth.h"
#include "services/tools/youtube_extraction.h"
#include "services/youtube/search.h"
#include "ui/panels/settings_panel.h"
#include "utils/settings_catalogue.h"

namespace vt::app {

// AuthManagerPort

AuthManagerPort::AuthManagerPort(std::shared_ptr<services::YouTubeAuthManager> manager,
                                 std::shared_ptr<AccountController> controller)
    : manager_(std::move(manager)), controller_(std::move(controller)) {}

// Without a manager the answer is false, so a run that has no auth manager reads as signed out.
// The check has to come first because the right side dereferences the pointer.
bool AuthManagerPort::is_signed_in() const { return manager_ && manager_->has_sign_in(); }

// Goes through the account controller rather than the manager, and does nothing when no controller
// was given.
void AuthManagerPort::prepare_after_startup() {
  if (controller_) controller_->prepare_after_startup();
}

// DataManagerPort

bool DataManagerPort::is_favorite(const std::string& video_id) { return data_->is_favorite(video_id); }

bool DataManagerPort::clear_all_app_data() { return data_->clear_all_app_data(); }

// The database call takes a Record here, so the plain id is wrapped as a string value first; the
// other id arguments in this class are passed on in the type they arrive in.
bool DataManagerPort::is_saved_playlist(const std::string& playlist_id) {
  return data_->is_saved_playlist(Record(playlist_id));
}

void DataManagerPort::add_search_query(const std::string& query, const std::string& search_type) {
  data_->add_search_query(query, search_type);
}

void DataManagerPort::update_search_display_label(const std::string& query, const std::string& search_type,
                                                  const std::string& display_label) {
  data_->update_search_display_label(query, search_type, display_label);
}

std::vector<Record> DataManagerPort::get_saved_playlists() { return data_->get_saved_playlists(); }

bool DataManagerPort::add_saved_playlist(const Record& item) { return data_->add_saved_playlist(item); }

Record DataManagerPort::get_channel_subscriptions() { return data_->get_channel_subscriptions(); }

bool DataManagerPort::replace_channel_subscriptions(const Record& subscriptions, bool complete) {
  return data_->replace_channel_subscriptions(subscriptions, complete);
}

bool DataManagerPort::mark_channel_subscriptions_incomplete() {
  return data_->mark_channel_subscriptions_incomplete();
}

bool DataManagerPort::upsert_channel_subscription(const Record& channel_id, const Record& subscription_id,
                                                  const Record& title, const Record& thumbnail_url) {
  return data_->upsert_channel_subscription(channel_id, subscription_id, title, thumbnail_url);
}

bool DataManagerPort::remove_channel_subscription(const Record& channel_id) {
  return data_->remove_channel_subscription(channel_id);
}

bool DataManagerPort::update_video_channel_id(const Record& video_id, const Record& channel_id) {
  return data_->update_video_channel_id(video_id, channel_id);
}

// The player window

PlayerWindowAdapter::PlayerWindowAdapter(player::YoutubePlayerBase* window)
    : window_(window), hub_(window->hub()) {}

// The flag is written to the hub's state and not to the window, so it must be set before
// force_close() if the closing player is to see it.
void PlayerWindowAdapter::set_preserve_recovery_on_close(bool preserve) {
  hub_->state.preserve_recovery_on_close = preserve;
}

// The true argument forces the close, so a close handler cannot veto it. Dropping the pointer
// afterwards makes a second call a no-op. The hub is held by shared ownership and stays, so
// snapshot_fields() can still read the state after this.
void PlayerWindowAdapter::force_close() {
  if (window_ != nullptr) window_->Close(true);
  window_ = nullptr;
}

// Copies the state kept in the hub, without touching the window, and adds a callback for the live
// position. The caller thus gets two positions: last_known_position, copied now, and
// core_position, asked of mpv only when it is called.
PlayerSnapshotFields PlayerWindowAdapter::snapshot_fields() {
  const auto& state = hub_->state;
  PlayerSnapshotFields fields;
  fields.current_video_id = state.current_video_id.get();
  fields.current_source_url = state.current_source_url.get();
  fields.current_title = state.current_title.get();
  fields.mpv_resolved_title = state.mpv_resolved_title.get();
  fields.current_channel = state.current_channel.get();
  fields.current_media_mode = state.current_media_mode.get();
  fields.last_known_position = static_cast<double>(state.last_known_position.load());
  // The hub is captured by shared pointer, not through this adapter, because find_open() may
  // replace the adapter while the returned fields are still in use.
  fields.core_position = [hub = hub_]() -> std::optional<double> {
    const auto core = hub->state.core();
    // The core is looked up at call time, so a player whose core has gone by then gives no
    // position instead of a stale one.
    if (!core) return std::nullopt;
    const player::MpvValue position = core->get_property("time-pos");
    // Anything but a number counts as no position. For example, 42.5 comes back as 42.5, while a
    // null value gives nullopt, which a caller can tell apart from a real position of 0.
    return position.is_number() ? std::optional(position.get<double>()) : std::nullopt;
  };
  return fields;
}

// Returns a pointer owned by this object. It stays valid only until the next call that finds a
// window, since that call replaces the adapter; do not keep it across calls.
OpenPlayer* LivePlayerWindow::find_open() {
  // The false argument asks for the existing window only, so null is the normal answer when no
  // player is open.
  player::YoutubePlayerBase* window = player::get_instance({}, false);
  if (window == nullptr) return nullptr;
  // A fresh adapter is built for the window found now, as an earlier one may have been closed and
  // hold a null window pointer.
  adapter_ = std::make_unique<PlayerWindowAdapter>(window);
  return adapter_.get();
}

std::vector<std::shared_ptr<SpawnedThread>> LivePlayerWindow::ending_cores() {
  return player::ending_cores();
}

// The recovery row and the settings store

// The player saves its snapshot as it starts each track: the writes go to the database's writer,
// so the start never waits for the disk.
bool DataManagerRecovery::save_recovery_state(const Record& payload) {
  {
    // The lock covers only the kept copy and is released before the database call, so a thread in
    // store_again_at() never waits on that call. The copy is kept whatever the save then returns.
    std::lock_guard lock(kept_mutex_);
    kept_ = payload;
  }
  return data_->save_recovery_state_async(payload);
}

// Reads the database row, not the kept copy: the kept copy is empty at the start of a run, while
// the row may come from an earlier one.
std::optional<Record> DataManagerRecovery::get_recovery_state() { return data_->get_recovery_state(); }

bool DataManagerRecovery::clear_recovery_state() {
  {
    // The kept copy is dropped before the row is cleared, so a store_again_at() that takes the
    // lock after this finds nothing and cannot bring the cleared snapshot back.
    std::lock_guard lock(kept_mutex_);
    kept_.reset();
  }
  return data_->clear_recovery_state_async();
}

// Works in two steps: under the lock it checks that the kept snapshot belongs to the video and
// copies it, then outside the lock it changes the copy and queues the save. If the kept snapshot
// has current.id "a", a call for "a" at 95 stores it with current.position 95; a call for "b"
// returns false and writes nothing.
bool DataManagerRecovery::store_again_at(const std::string& video_id, std::int64_t position) {
  Record snapshot;
  {
    std::lock_guard lock(kept_mutex_);
    if (!kept_) return false;
    // A snapshot without "current", without an id, or with an id that is not a string counts as no
    // match. The type test must precede get<std::string>(), which throws on another type.
    const Record* current = find_value(*kept_, "current");
    const Record* id = current != nullptr ? find_value(*current, "id") : nullptr;
    if (id == nullptr || !id->is_string() || id->get<std::string>() != video_id) return false;
    snapshot = *kept_;
  }
  // Only the local copy changes; kept_ holds its old position and time. The check above has shown
  // that "current" is there, so this sets one value inside it and leaves the rest of the item as
  // it was.
  snapshot["current"]["position"] = position;
  snapshot["saved_at"] = format_local_timestamp(std::chrono::system_clock::now());
  (void)data_->save_recovery_state_async(snapshot);
  // True means that a matching snapshot was handed to the writer. The result of the queued save is
  // not part of the answer.
  return true;
}

// Returns a reference to the settings controller's own record, so a change made through it is seen
// by every other user of that record without a save. It reaches the store only through
// save_player_settings().
PlayerSettingsValues& StoredLifecycleSettings::values() { return settings_->player_settings_values(); }

RegistryConfig& StoredLifecycleSettings::config() { return settings_->app_config(); }

bool StoredLifecycleSettings::playback_recovery_enabled() {
  return settings::read_bool(config(), settings::Setting::PlaybackRecoveryEnabled);
}

void StoredLifecycleSettings::set_playback_recovery_enabled(bool enabled) {
  (void)settings::write_bool(config(), settings::Setting::PlaybackRecoveryEnabled, enabled);
  (void)config().Flush();
}

void StoredLifecycleSettings::save_main_app_settings() { settings_->save_main(); }

// Accepts either a separate record or the shared one itself, which is what
// MainWindowPlayerLink::save_player_settings() passes.
void StoredLifecycleSettings::save_player_settings(const PlayerSettingsValues& values) {
  // Addresses are compared, not contents: when the caller passes the shared record, its changes
  // are already in place and the copy onto itself is skipped.
  if (&values != &settings_->player_settings_values()) settings_->player_settings_values() = values;
  settings_->save_player();
}

void StoredLifecycleSettings::refresh_settings_page() {
  // Covers both a missing window and a Settings page that is not built yet; in either case there
  // is nothing to refresh.
  if (ui::SettingsPanel* page = frame_ ? frame_->settings_panel() : nullptr) page->RefreshSettingsValues();
}

// DownloadEnginePort

bool DownloadEnginePort::has_pending_downloads() { return manager_->has_pending_downloads(); }

void DownloadEnginePort::shutdown(bool cancel_active) { manager_->shutdown(cancel_active); }

// Hands on six fields by name. The subfolder choice is not among them and travels separately
// through set_create_subfolder(), so a new field in DownloadSettingsUpdate has no effect until it
// is added here.
void DownloadEnginePort::update_settings(const DownloadSettingsUpdate& update) {
  manager_->update_settings({.download_path = update.download_path,
                             .default_format = update.default_format,
                             .default_quality = update.default_quality,
                             .audio_format = update.audio_format,
                             .embed_metadata = update.embed_metadata,
                             .authenticated_browser = update.authenticated_browser});
}

void DownloadEnginePort::set_create_subfolder(bool enabled) {
  manager_->update_settings({.create_subfolder = enabled});
}

// MainWindowPlayerLink

void MainWindowPlayerLink::save_player_settings() { settings_->save_player_settings(settings_->values()); }

// The core passed in is not used; the main window gathers the state itself.
void MainWindowPlayerLink::save_recovery_state_from_player(player::PlayerCore&) {
  if (frame_) frame_->save_recovery_state_from_player();
}

void MainWindowPlayerLink::clear_playback_recovery_state() {
  if (frame_) frame_->clear_playback_recovery_state();
}

std::optional<std::string> MainWindowPlayerLink::read_setting(const std::string& key) {
  std::string value = settings_->config().Read(key);
  // An empty value is reported as not set, so a caller cannot tell a key stored as "" from a key
  // that is missing.
  if (value.empty()) return std::nullopt;
  return value;
}

bool MainWindowPlayerLink::write_setting(const std::string& key, const std::string& value) {
  // The flush runs only if the write succeeded, and true needs both.
  return settings_->config().Write(key, value) && settings_->config().Flush();
}

void MainWindowPlayerLink::update_download_cookie_browser(const std::string& spec) {
  // Uses the download manager current at the time of the call. With none, the choice is not passed
  // on.
  if (const auto downloads = services::DownloadManager::current()) {
    downloads->update_settings({.authenticated_browser = spec});
  }
}

bool MainWindowPlayerLink::request_more_for_player(std::function<void(bool)> done) {
  // Without a window this returns false and `done` is never moved or called, so the caller must
  // treat false as the end of the request and not wait for the callback.
  return frame_ && frame_->request_more_results_for_player_next(std::move(done));
}

bool MainWindowPlayerLink::add_video_to_youtube_playlist(const Record& item, wxWindow* asked_from) {
  if (!frame_) return false;
  // The true that follows means that the request reached the main window, not that the video was
  // added.
  frame_->add_video_to_youtube_playlist(item, asked_from);
  return true;
}

// MainWindowAccount

bool MainWindowAccount::is_alive() const { return frame_ && frame_->is_alive(); }

services::YouTubeAuthManager* MainWindowAccount::auth_manager() {
  // The pointer is borrowed from the window and is null when no window is attached or it has been
  // destroyed, so callers must check it.
  return frame_ ? frame_->auth_manager() : nullptr;
}

void MainWindowAccount::speak(const std::string& text) {
  if (frame_) frame_->speak(text);
}

void MainWindowAccount::set_auth_status_message(const std::string& text) {
  if (frame_) frame_->set_auth_status_message(text);
}

void MainWindowAccount::update_status_bar(const std::optional<std::string>& first_field) {
  if (frame_) frame_->update_status_bar(first_field);
}

void MainWindowAccount::update_login_buttons(bool logged_in) {
  if (frame_) frame_->update_login_buttons(logged_in);
}

void MainWindowAccount::set_searcher_service(services::ServicePtr service) {
  // The service is moved on to the window; without one it is simply released when this call
  // returns.
  if (frame_) frame_->set_searcher_service(std::move(service));
}

void MainWindowAccount::clear_search_cache() {
  if (frame_) frame_->clear_search_cache();
}

void MainWindowAccount::set_current_display_title(const std::string& title) {
  if (frame_) frame_->set_current_display_title(title);
}

void MainWindowAccount::sync_channel_subscriptions_async(bool force) {
  if (frame_) frame_->sync_channel_subscriptions_async(force);
}

void MainWindowAccount::reset_channel_subscription_cache(bool clear_storage) {
  if (frame_) frame_->reset_channel_subscription_cache(clear_storage);
}

std::optional<std::vector<Record>> MainWindowAccount::favorites_media_items() {
  // Without a window the answer is nullopt rather than an empty list, which keeps "nothing to ask"
  // apart from "no favourites".
  return frame_ ? frame_->favorites_media_items() : std::nullopt;
}

bool MainWindowAccount::has_favorite_controller() const {
  return frame_ && frame_->has_favorite_controller();
}

void MainWindowAccount::repair_missing_channel_ids(const std::vector<Record>& items) {
  if (frame_) frame_->repair_missing_channel_ids(items);
}

void MainWindowAccount::clear_search_list() {
  if (frame_) frame_->clear_search_list();
}

void MainWindowAccount::reload_favorites_page() {
  if (frame_) frame_->reload_favorites_page();
}

void MainWindowAccount::reload_history_page() {
  if (frame_) frame_->reload_history_page();
}

bool MainWindowFavorites::is_alive() const { return frame_ && frame_->is_alive(); }

void MainWindowFavorites::speak(const std::string& text) {
  if (frame_) frame_->speak(text);
}

bool MainWindowFavorites::favorites_page_current() {
  // The weak reference is tested first, as list_pages() needs a live window; a missing window
  // counts as the page not being shown.
  return frame_ && frame_->list_pages().favorites_page_current();
}

void MainWindowFavorites::reload_favorites_page() {
  if (frame_) frame_->reload_favorites_page();
}

std::optional<std::vector<Record>> MainWindowFavorites::apply_favorite_channel_ids(const Record& updates) {
  // Nullopt here means that no window was there to apply the updates to.
  if (!frame_) return std::nullopt;
  return frame_->list_pages().apply_favorite_channel_ids(updates);
}

void MainWindowFavorites::remember_item_channel(const std::string& key, const std::string& channel_id) {
  if (frame_) frame_->subscription_cache().remember_item_channel(key, channel_id);
}

// Reads the player's hub directly, not the main window, so it works without an attached frame. It
// needs an open player and a current video id; title, channel and duration are optional extras.
std::optional<PlayingVideo> MainWindowFavorites::playing_video() {
  player::YoutubePlayerBase* window = player::get_instance({}, false);
  if (window == nullptr) return std::nullopt;
  const auto& state = window->hub()->state;
  const std::optional<std::string> id = state.current_video_id.get();
  // An open player may have no video id yet, and without an id there is nothing to identify the
  // video by.
  if (!id) return std::nullopt;
  // The duration starts out unset and is filled in below only if mpv gives a number, so a missing
  // core or a failed query still returns the id and titles.
  PlayingVideo playing{*id, state.current_title.get(), state.current_channel.get(), std::nullopt};
  if (const auto core = state.mpv.get()) {
    try {
      const auto duration = core->get_property("duration");
      if (duration.is_number()) playing.duration_seconds = duration.get<double>();
    } catch (const std::exception&) {
      // libmpv does not know the duration yet.
    }
  }
  return playing;
}

// Builds the lookups as callbacks without running any of them. They capture shared pointers by
// value, not this object, so they stay usable after it is gone and keep the searcher and auth
// manager alive meanwhile.
FavoriteDetailSources SearcherFavoriteLookups::detail_sources() {
  FavoriteDetailSources sources;
  // Either source is enough: a service already held by the searcher, or one the auth manager can
  // give now. With neither object present the answer is false.
  sources.has_api_service = [searcher = searcher_, auth = auth_] {
    bool has = searcher && searcher->youtube_service() != nullptr;
    // The auth manager is asked in every case, as the details request may refresh the token.
    if (auth && auth->get_authenticated_service()) has = true;
    return has;
  };
  sources.api_details = [searcher = searcher_](const std::string& video_id) -> std::optional<Record> {
    // Without a searcher there are no API details, reported as nullopt.
    if (!searcher) return std::nullopt;
    return searcher->get_item_details(video_id, "video", true);
  };
  // Needs neither the searcher nor the sign-in, so it is set even when both are null.
  sources.extract = [](const std::string& url) {
    return services::youtube_extraction::get_video_info(url, {}, std::chrono::seconds(12));
  };
  return sources;
}

std::shared_ptr<const services::ApiReadService> SearcherFavoriteLookups::signed_in_service() {
  // The searcher keeps the service it is given, so the lookups that follow use it.
  return searcher_ ? searcher_->signed_in_service() : nullptr;
}

Record SearcherFavoriteLookups::video_details(const std::vector<std::string>& video_ids) {
  // The fallback is an empty JSON object, so a caller can look up ids in the result and find none
  // without a separate null case.
  return searcher_ ? searcher_->get_bulk_video_details(video_ids) : Record::object();
}

// MainWindowPlaylists

void MainWindowPlaylists::speak(const std::string& text) {
  if (frame_) frame_->speak(text);
}

void MainWindowPlaylists::show_status(const std::string& text) {
  // The text becomes the first field of the status bar, through the same call the account side
  // uses.
  if (frame_) frame_->update_status_bar(text);
}

std::string MainWindowPlaylists::current_view_state() { return frame_ ? frame_->current_view_state() : ""; }

ui::VideoListCtrl* MainWindowPlaylists::results_list() { return frame_ ? frame_->results_list() : nullptr; }

ui::LibraryPanel* MainWindowPlaylists::library_panel() { return frame_ ? frame_->library_panel() : nullptr; }

std::optional<std::string> MainWindowPlaylists::playing_video_id_in(const std::vector<Record>& items) {
  return frame_ ? frame_->get_current_player_video_id_in_items(items) : std::nullopt;
}

// Cancels through the search controller when it is the concrete navigation controller, and
// otherwise through the main window's own method. Exactly one of the two runs.
void MainWindowPlaylists::cancel_pending_requests() {
  if (!frame_) return;
  // The cast gives null both for an empty search service and for another implementation of it, so
  // either case takes the fallback.
  if (auto* navigation = dynamic_cast<SearchNavigationController*>(frame_->services().search.get())) {
    navigation->cancel_pending_requests();
  } else {
    (void)frame_->cancel_pending_requests();
  }
}

void MainWindowPlaylists::invalidate_playlist_details(const std::string& playlist_id) {
  // The searcher is tested as well as the window, as the window's services may hold none; then
  // there is no cached entry to drop.
  if (frame_ && frame_->services().searcher)
    frame_->services().searcher->invalidate_item_details(playlist_id, "playlist");
}

void MainWindowPlaylists::reload_library_section(const std::string& section) {
  if (frame_) frame_->reload_library_section(section);
}

bool MainWindowPlaylists::is_saved_playlist(const std::string& playlist_id) {
  // This and the two methods below depend on the database alone, so they work before a window is
  // attached and after it is gone. Without a database they return false, which here reads as "not
  // saved" and in the other two as "nothing changed".
  return data_ && data_->is_saved_playlist(playlist_id);
}

bool MainWindowPlaylists::add_saved_playlist(const Record& item) {
  return data_ && data_->add_saved_playlist(item);
}

bool MainWindowPlaylists::remove_saved_playlist(const std::string& playlist_id) {
  return data_ && data_->remove_saved_playlist(playlist_id);
}

}  // namespace vt::app
