// SPDX-License-Identifier: MIT
// The usage-statistics consent in a real window: the user's click has changed the box; the
// question confirms it. No, Escape or the close box put the box back and change nothing; Yes
// hands the value to the service, which stores it and starts or stops.
#include "app/settings/analytics_controller.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "base/threads.h"
#include "core/config.h"
#include "core/translations.h"
#include "support/gui_support.h"
#include "support/temp_env.h"
#include "ui/dialogs/message_dialogs.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;

TEST(AnalyticsConsent, NoPutsTheBoxBackAndYesAppliesTheChoice) {
  vt::test::TempAppData app;
  vt::RegistryConfig config(vt::config::APP_NAME);
  ASSERT_TRUE(config.WriteBool("ShareUsageStatistics", true));
  std::vector<vt::Record> sent;
  vt::services::AnalyticsService::Options options;
  options.runtime_enabled = true;
  options.transport = [&](const vt::Record& payload) { sent.push_back(payload); };
  auto service = std::make_shared<vt::services::AnalyticsService>(
      config, [] { return "en"; }, options);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "settings");
  auto* box = new wxCheckBox(frame, wxID_ANY, "Share usage statistics");
  frame->Show();
  vt::app::AnalyticsController controller(
      service, [frame]() -> wxWindow* { return frame; }, [box](bool value) { box->SetValue(value); });

  const struct {
    const char* name;
    bool requested;
    int answer;
    bool in_force;
    const char* title;
  } cases[] = {
      {"off, No", false, wxID_NO, true, "analytics_disable_title"},
      {"off, Escape", false, wxID_CANCEL, true, "analytics_disable_title"},
      {"off, Yes", false, wxID_YES, false, "analytics_disable_title"},
      {"on, No", true, wxID_NO, false, "analytics_enable_title"},
      {"on, Yes", true, wxID_YES, true, "analytics_enable_title"},
  };
  bool stored = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetValue(c.requested);  // the user's click
    std::string title;
    std::string message;
    const vt::ScopedModalAnswerer answer([&](wxDialog& dialog) {
      title = vt::from_wx(dialog.GetTitle());
      if (auto* question = dynamic_cast<wxMessageDialog*>(&dialog))
        message = vt::from_wx(question->GetMessage());
      // Escape and the close box answer No when No is the default.
      return c.answer == wxID_CANCEL ? static_cast<int>(wxID_NO) : c.answer;
    });
    EXPECT_EQ(controller.confirm_setting_change(c.requested), c.in_force);
    EXPECT_EQ(title, vt::_(c.title));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(box->GetValue(), c.in_force) << "the box shows the consent in force";
    if (c.answer == wxID_YES) stored = c.requested;
    EXPECT_EQ(config.ReadBool("ShareUsageStatistics", !stored), stored);
  }
  EXPECT_FALSE(config.Read("AnalyticsInstallationId").empty()) << "Yes to sharing started the service";
  service->shutdown();
  EXPECT_TRUE(vt::wait_for_spawned_threads(10s));
  frame->Destroy();
  vt::test::run_event_loop_for(50ms);
}

}  // namespace
