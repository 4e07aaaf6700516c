// SPDX-License-Identifier: MIT
// Local favourites: the toggle (a stored favourite is removed at once; a new one has its details
// completed on a worker first) and the repair of stored favourites that lack a channel id,
// looked up through the Data API in batches of at most 100, one batch at a time, once the
// signed-in service is ready (a token refresh is waited for on a worker). Every method runs on
// the GUI thread; workers only post back.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/library/favorite_payload.h"
#include "app/wiring/main_services.h"
#include "base/json.h"

namespace vt {
class Dispatcher;
}
namespace vt::persistence {
class DataManager;
}
namespace vt::services {
class ApiReadService;
}

namespace vt::app {

inline constexpr int MAX_FAVORITE_CHANNEL_REPAIR_BATCH_SIZE = 100;

/// The main window as the controller sees it.
class FavoriteWindow {
 public:
  virtual ~FavoriteWindow() = default;
  [[nodiscard]] virtual bool is_alive() const = 0;
  virtual void speak(const std::string& text) = 0;
  /// Whether the Favorites page is built and is the page shown.
  [[nodiscard]] virtual bool favorites_page_current() = 0;
  /// Refills the Favorites page when it is built.
  virtual void reload_favorites_page() = 0;
  /// Writes `updates` (video id -> channel id) into every matching record of the Favorites
  /// list and repaints it; the list's records afterwards, none when there is no list.
  virtual std::optional<std::vector<Record>> apply_favorite_channel_ids(const Record& updates) = 0;
  /// Remembers a video's channel for the subscription actions ("video:" + id).
  virtual void remember_item_channel(const std::string& key, const std::string& channel_id) = 0;
  /// What the open player window plays, read now; none without a player window.
  [[nodiscard]] virtual std::optional<PlayingVideo> playing_video() = 0;
};

/// The network side: the payload's sources and the channel lookup.
class FavoriteLookups {
 public:
  virtual ~FavoriteLookups() = default;
  /// The sources a payload build on a worker may use (GUI thread; the functions run on the worker).
  [[nodiscard]] virtual FavoriteDetailSources detail_sources() = 0;
  /// The signed-in service, which the lookups below then use; none when nobody is signed in.
  /// On the GUI thread it is the one held now, on a worker it waits for a token refresh.
  [[nodiscard]] virtual std::shared_ptr<const services::ApiReadService> signed_in_service() = 0;
  /// Video id -> details with "channel_id", for the ids found (worker thread; never throws for
  /// a failed request, whose ids are left out).
  [[nodiscard]] virtual Record video_details(const std::vector<std::string>& video_ids) = 0;
};

/// True when the Favorites page is shown, or the toggle came from its list and the video is
/// no favourite any more.
[[nodiscard]] bool should_refresh_favorites(bool is_favorites_active, bool from_favorites_list,
                                            bool is_now_favorite);
/// The videos of `items` to look up, in list order: video rows with a non-empty trimmed id,
/// each id once, not in `attempted_ids`, without a valid channel id.
[[nodiscard]] std::vector<std::string> missing_channel_id_video_ids(
    const std::vector<Record>& items, const std::set<std::string>& attempted_ids = {});

class FavoriteController final : public FavoritesPort,
                                 public std::enable_shared_from_this<FavoriteController> {
 public:
  FavoriteController(std::shared_ptr<persistence::DataManager> data, std::shared_ptr<FavoriteLookups> lookups,
                     std::shared_ptr<Dispatcher> dispatcher);

  /// The main window, once it exists; until then toggles and repairs do nothing.
  void attach(std::shared_ptr<FavoriteWindow> window) { window_ = std::move(window); }

  void toggle(const Record& item, bool from_favorites_list) override;
  /// True while a batch is looked up or waits for the sign-in; false when nothing is to be
  /// looked up, a batch runs already or nobody is signed in (as far as is known at once).
  bool repair_missing_channel_ids(const std::vector<Record>& items, bool continue_sweep = false) override;

  [[nodiscard]] bool repair_in_progress() const { return repair_in_progress_; }
  /// The ids a sweep did not resolve yet and the ids repaired in this run.
  [[nodiscard]] const std::set<std::string>& deferred_ids() const { return deferred_ids_; }
  [[nodiscard]] const std::set<std::string>& attempted_ids() const { return attempted_ids_; }

 private:
  void apply(const Record& payload, bool from_favorites_list);
  void look_up_channel_ids(const std::vector<std::string>& ids);
  void finish_channel_id_repair(const std::vector<std::string>& requested_ids, const Record& updates);
  [[nodiscard]] bool window_alive() const { return window_ != nullptr && window_->is_alive(); }

  std::shared_ptr<persistence::DataManager> data_;
  std::shared_ptr<FavoriteLookups> lookups_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::shared_ptr<FavoriteWindow> window_;
  bool repair_in_progress_ = false;
  std::set<std::string> attempted_ids_;
  std::set<std::string> deferred_ids_;
};

}  // namespace vt::app
