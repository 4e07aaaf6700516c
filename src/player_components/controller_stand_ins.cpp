// SPDX-License-Identifier: MIT
#include "player_components/controller_stand_ins.h"

#include "player_components/controller_interfaces.h"
#include "player_components/player_core.h"
#include "translations.h"

namespace vt::player {

std::string SubtitleApi::get_status_text() { return _("subtitle_status_off"); }
std::string LyricsApi::get_status_text() { return _("lyrics_status_unavailable"); }

namespace {

class BookmarksStandIn final : public BookmarkApi {
 public:
  using BookmarkApi::BookmarkApi;
  void add_current() override {}
  void show_dialog() override {}
};

class PlayerInteractionsStandIn final : public InteractionApi {
 public:
  using InteractionApi::InteractionApi;
  void show_comments() override {}
  void add_current_video_to_playlist() override {}
  void rate_current_video(const std::string&) override {}
  void show_video_info() override {}
  void close_tracked_dialogs() override {}
  void invalidate_info_requests() override {}
};

template <class T>
ControllerFactory make() {
  return [](PlayerCore& player, const std::shared_ptr<MpvLayer>&) { return std::make_unique<T>(player); };
}

}  // namespace

ControllerFactory controller_stand_in_factory(ControllerSlot slot) {
  switch (slot) {
    case ControllerSlot::BookmarkController:
      return make<BookmarksStandIn>();
    case ControllerSlot::InteractionController:
      return make<PlayerInteractionsStandIn>();
    default:
      return {};
  }
}

}  // namespace vt::player
