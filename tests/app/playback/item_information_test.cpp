// SPDX-License-Identifier: MIT
// The item information of the main window with its real lookup: the playback controller asks
// the extraction service on its worker, the stand-in yt-dlp of the tool folder answers, and the
// real dialog shows the details (read here from its fields, and over AT-SPI from a window
// program wired the same way); a video yt-dlp refuses is said to have no details.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <thread>

#include "app/playback/media_playback.h"
#include "base/threads.h"
#include "core/translations.h"
#include "services/playback/playlist_navigation.h"
#include "services/tools/ytdlp_runtime.h"
#include "services/youtube/formatting.h"
#include "support/atspi_session.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "support/ytdlp_stand_in.h"
#include "ui/dialogs/video_info.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_dispatcher.h"

namespace {

using namespace std::chrono_literals;

// The smallest host the controller accepts for a details request: it stays alive, keeps what is
// spoken and gives a parent for the dialog. The lists answer null and the command item is empty,
// which suffices because show_item_info is handed its record directly.
struct InformationHost final : vt::app::PlayLaunchHost {
  explicit InformationHost(wxWindow* parent) : parent(parent) {}
  vt::services::PlaylistManager manager;
  std::vector<std::string> spoken;
  wxWindow* parent;
  bool is_alive() const override { return true; }
  void speak(const std::string& message) override { spoken.push_back(message); }
  void open_collection_item(const vt::Record&) override {}
  vt::services::PlaylistManager& playlist_manager() override { return manager; }
  vt::PlayerSettingsValues player_settings_values() override { return {}; }
  wxWindow* active_list() override { return nullptr; }
  vt::ui::CommandItem active_command_item() override { return {}; }
  wxWindow* queue_list() override { return nullptr; }
  bool is_playback_history(const wxWindow*) override { return false; }
  wxWindow* dialog_parent() override { return parent; }
};

TEST(ItemInformation, TheDialogShowsWhatYtdlpSaysOfTheVideo) {
  vt::test::TempAppData appdata;
  vt::test::YtdlpStandIn ytdlp(vt::services::ytdlp_runtime::get_ytdlp_path());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Item information");
  auto host = std::make_shared<InformationHost>(frame);
  // The controller as the program builds it: no lookup given, the program's own.
  auto controller =
      std::make_shared<vt::app::MediaPlaybackController>(nullptr, std::make_shared<vt::WxDispatcher>());
  controller->attach(host);
  std::string title, info, description;
  int shown = 0;
  // The texts are copied while the dialog is up, because the test looks at them only after the
  // modal call has returned. Another kind of dialog is cancelled as well but not counted, so shown
  // counts details dialogs alone.
  vt::ScopedModalAnswerer answerer([&](wxDialog& dialog) {
    auto* details = dynamic_cast<vt::ui::VideoInfoDialog*>(&dialog);
    if (details != nullptr) {
      ++shown;
      title = dialog.GetTitle().utf8_string();
      info = details->info_text->GetValue().utf8_string();
      description = details->desc_text->GetValue().utf8_string();
    }
    return static_cast<int>(wxID_CANCEL);
  });

  controller->show_item_info(vt::Record{{"id", "vidNormal01"}, {"type", "video"}, {"title", "Shown title"}});
  EXPECT_EQ(host->spoken, std::vector<std::string>{vt::_("fetching_details", {{"title", "Shown title"}})});
  // The answer comes back from the worker through the wx dispatcher, so it arrives only while the
  // event loop runs.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return shown > 0; }));
  EXPECT_EQ(title, vt::_("dlg_video_info_title", {{"title", "Stand-in & Video"}}));
  for (const std::string& part :
       {std::string("Stand-in & Video"), std::string("Stand-in Channel"), vt::services::format_duration(212),
        vt::services::format_view_count(1543210)})
    EXPECT_NE(info.find(part), std::string::npos) << part << " in\n" << info;
  EXPECT_NE(description.find("https://www.example.com/clip & more."), std::string::npos) << description;
  EXPECT_EQ(ytdlp.last_arguments().back(), "https://www.youtube.com/watch?v=vidNormal01");

  // A video yt-dlp refuses has no details, and says so.
  controller->show_item_info(vt::Record{{"id", "privateVid1"}, {"type", "video"}, {"title", "Secret"}});
  // The refusal is awaited by its message, since no dialog marks its end. back() always has an
  // element here: the first request has already spoken.
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    return host->spoken.back() == vt::_("could_not_fetch_details", {{"title", "Secret"}});
  }));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(vt::wait_for_spawned_threads(10s));
  // Destroy only schedules the deletion of a top-level window; the short loop after it lets wx
  // carry it out.
  frame->Destroy();
  vt::test::run_event_loop_for(50ms);
}

TEST(ItemInformationAtspi, AScreenReaderReadsTheDetailsYtdlpGave) {
  vt::test::TempAppData appdata;
  vt::test::YtdlpStandIn ytdlp(vt::services::ytdlp_runtime::get_ytdlp_path());
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_item_information"), {"vidNormal01"});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window("Item information probe")) << session.error();
  ASSERT_TRUE(session.press("Item information probe", {"Return"})) << session.error();
  const std::string title = vt::_("dlg_video_info_title", {{"title", "Stand-in & Video"}});
  // The awaited title holds yt-dlp's own title for the video, so the window can be found only
  // after a lookup that succeeded. On failure the number of runs tells a lookup that never started
  // from one whose answer was not shown.
  const auto nodes = session.open_window(title);
  ASSERT_TRUE(session.ok()) << session.error() << "\nyt-dlp ran " << ytdlp.runs().size() << " times";
  const std::string tree = vt::test::describe(nodes);
  // The heading's trailing colons are cut before matching, because the accessible name continues
  // with the key: a heading "Title:" is looked for as "Title Alt+". The letter after the plus sign
  // is left open, as it depends on the translation.
  std::string info_name = vt::_("dlg_title");
  while (!info_name.empty() && info_name.back() == ':') info_name.pop_back();
  const vt::test::AccessibleNode* info = nullptr;
  const vt::test::AccessibleNode* description = nullptr;
  for (const auto& node : nodes) {
    if (node.role != "text") continue;
    // Each text's name says its heading's Alt key.
    if (node.name.rfind(info_name + " Alt+", 0) == 0) info = &node;
    if (node.name.rfind(vt::_("dlg_description") + " Alt+", 0) == 0) description = &node;
  }
  ASSERT_NE(info, nullptr) << tree;
  ASSERT_NE(description, nullptr) << tree;
  EXPECT_NE(info->text.find("Stand-in & Video"), std::string::npos) << info->text;
  EXPECT_NE(info->text.find("Stand-in Channel"), std::string::npos) << info->text;
  EXPECT_NE(description->text.find("A clip made for the tests."), std::string::npos) << description->text;
  // The name is compared as well as the role, since the description is a text too. info points
  // into nodes, which therefore has to outlive this wait.
  const auto focus = session.wait_for_focus(
      [&](const vt::test::AccessibleNode& n) { return n.role == "text" && n.name == info->name; }, 10s);
  EXPECT_TRUE(focus.has_value()) << "the details hold the focus as the dialog opens";
  // Escape must close the details alone: the probe window has to be there afterwards.
  ASSERT_TRUE(session.press(title, {"Escape"})) << session.error();
  EXPECT_TRUE(session.wait_for_window("Item information probe"));
}

}  // namespace
