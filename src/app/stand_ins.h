// SPDX-License-Identifier: MIT
// The stand-ins of the subsystems the main window reaches but that are not built yet, one class
// each, named for what it waits for. A stand-in says "not available yet" when the user asks it
// for something, does nothing else and never reports a success. Building a subsystem means
// wiring its real object at start-up (app/application.cpp) and deleting its stand-in here; the
// wiring test (tests/app/application_wiring_test.cpp) lists which ports are still stand-ins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/lifecycle_services.h"
#include "app/main_ports.h"
#include "app/main_services.h"
#include "app/settings_ports.h"

namespace vt::app {

/// What every stand-in is besides its port: the subsystem it waits for, so that a check of the
/// program's wiring tells it from the real object.
class StandIn {
 public:
  using Speak = std::function<void(const std::string&)>;
  StandIn(std::string_view subsystem, Speak speak) : subsystem_(subsystem), speak_(std::move(speak)) {}
  virtual ~StandIn() = default;
  [[nodiscard]] std::string_view subsystem() const { return subsystem_; }

 protected:
  /// Says "feature_not_available": the user asked for work this subsystem will do.
  void not_available() const;

 private:
  std::string_view subsystem_;
  Speak speak_;
};

/// Channels, playlists and the liked-videos list opened in the shared list.
class CollectionsStandIn final : public CollectionsPort, public StandIn {
 public:
  explicit CollectionsStandIn(Speak speak) : StandIn("collections", std::move(speak)) {}
  void open_collection(const Record&) override { not_available(); }
  void go_to_channel(const Record&) override { not_available(); }
  void on_go_to_channel_failed() override {}
  void fetch_liked(const std::string&, const std::optional<std::string>&) override { not_available(); }
  void display_liked(const Record&, const std::string&, const PreviousView&) override {}
  void fetch_collection(const std::string&, const std::string&, const std::string&) override {
    not_available();
  }
  void display_collection(const Record&, const std::string&, const std::string&,
                          const PreviousView&) override {}
};

/// The download commands of the lists (the Downloads page's controller); for a window built by
/// a test, also the download engine the close asks about (nothing is pending) and the one the
/// settings hand their values to. The program itself wires the real engine for both.
class DownloadsStandIn final : public DownloadCommandsPort,
                               public DownloadsPort,
                               public DownloadSettingsPort,
                               public StandIn {
 public:
  explicit DownloadsStandIn(Speak speak) : StandIn("downloads", std::move(speak)) {}
  void download(const Record&, std::string_view) override { not_available(); }
  void download_selected(std::string_view) override { not_available(); }
  void refresh_downloads() override {}
  bool has_pending_downloads() override { return false; }
  void shutdown(bool) override {}
  void update_settings(const DownloadSettingsUpdate&) override {}
  void set_create_subfolder(bool) override {}
};

class FavoritesStandIn final : public FavoritesPort, public StandIn {
 public:
  explicit FavoritesStandIn(Speak speak) : StandIn("favorites", std::move(speak)) {}
  void toggle(const Record&, bool) override { not_available(); }
};

class RatingsStandIn final : public RatingsPort, public StandIn {
 public:
  explicit RatingsStandIn(Speak speak) : StandIn("ratings", std::move(speak)) {}
  void rate(const Record&, std::string_view) override { not_available(); }
};

class PlaylistsStandIn final : public PlaylistsPort, public StandIn {
 public:
  explicit PlaylistsStandIn(Speak speak) : StandIn("playlists", std::move(speak)) {}
  void add_video(const Record&) override { not_available(); }
  void remove_video(const Record&, wxWindow*) override { not_available(); }
  void delete_playlist(const Record&, wxWindow*) override { not_available(); }
  void toggle_saved(const Record&, wxWindow*) override { not_available(); }
};

/// Offers no menu entry and syncs nothing.
class SubscriptionsStandIn final : public SubscriptionPort, public StandIn {
 public:
  explicit SubscriptionsStandIn(Speak speak) : StandIn("subscriptions", std::move(speak)) {}
  void sync_channel_subscriptions_async(bool) override {}
  void append_channel_subscription_menu_item(wxMenu*, const Record&) override {}
};

/// Usage statistics: nothing is sent, so there is nothing to confirm. The choice is stored as
/// made, and the service takes it from the store when it starts.
class UsageStatisticsStandIn final : public UsageStatisticsPort, public StandIn {
 public:
  explicit UsageStatisticsStandIn(std::shared_ptr<SettingsPort> settings)
      : StandIn("usage statistics", Speak()), settings_(std::move(settings)) {}
  bool confirm_setting_change(bool enabled) override;

 private:
  std::shared_ptr<SettingsPort> settings_;
};

/// The program's own update check: none is made.
class AppUpdateStandIn final : public UpdatePort, public StandIn {
 public:
  explicit AppUpdateStandIn(Speak speak) : StandIn("app update", std::move(speak)) {}
  void schedule_startup_update_check() override {}
  bool check_for_app_updates(bool, bool) override {
    not_available();
    return false;
  }
};

}  // namespace vt::app
