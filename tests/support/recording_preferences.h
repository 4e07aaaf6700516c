// SPDX-License-Identifier: MIT
// The settings controller as the Settings page sees it, recording each setter it is handed as
// one line ("set_max_video_height 3") through `record`, and changing nothing. For the page's
// window tests and its window program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/panels/settings_page_host.h"

namespace vt::test {

// Stands in for the settings behind the page: a setter turns its argument into text through a
// `note` overload, hands the line to `record_`, then returns a fixed or echoed answer where one is
// due. No value is kept between calls, so an answer depends on the current argument alone.
class RecordingPreferences final : public vt::ui::SettingsPreferences {
 public:
  explicit RecordingPreferences(std::function<void(const std::string&)> record)
      : record_(std::move(record)) {}

  bool set_max_video_height(int selection) override {
    note("set_max_video_height", selection);
    return true;
  }
  std::string set_ytdlp_channel(std::string_view channel) override {
    note("set_ytdlp_channel", std::string(channel));
    return std::string(channel);
  }
  void set_check_updates_on_startup(bool enabled) override { note("set_check_updates_on_startup", enabled); }
  void set_update_save_prompt(bool enabled) override { note("set_update_save_prompt", enabled); }
  void set_playback_recovery(bool enabled) override { note("set_playback_recovery", enabled); }
  // Both overloads record the same setter name, so only the value tells them apart: a spec shows
  // as its text, a selection as its number.
  bool set_authenticated_playback_browser(std::string_view spec) override {
    note("set_authenticated_playback_browser", std::string(spec));
    return true;
  }
  bool set_authenticated_playback_browser(int selection) override {
    note("set_authenticated_playback_browser", selection);
    return true;
  }
  void set_download_path(const std::string& path) override { note("set_download_path", path); }
  std::string set_download_format(int selection) override {
    note("set_download_format", selection);
    // Selection 0 answers "best", and any other number, 2 or -1 alike, answers "audio".
    return selection == 0 ? "best" : "audio";
  }
  std::optional<int> set_download_quality(int selection) override {
    note("set_download_quality", selection);
    // Answers no value for every selection, so the page only ever meets the empty result here.
    return std::nullopt;
  }
  std::string set_audio_format(int selection) override {
    note("set_audio_format", selection);
    return "mp3";
  }
  void set_embed_metadata(bool enabled) override { note("set_embed_metadata", enabled); }
  void set_create_subfolder(bool enabled) override { note("set_create_subfolder", enabled); }
  void set_subtitle_reading(bool enabled) override { note("set_subtitle_reading", enabled); }
  bool set_subtitle_language(std::string_view language) override {
    note("set_subtitle_language", std::string(language));
    return true;
  }

 private:
  // An empty value still leaves the separating space, as in "set_download_path ". `record_` must
  // hold a callable, as calling an empty std::function throws.
  void note(const char* setter, const std::string& value) { record_(std::string(setter) + " " + value); }
  void note(const char* setter, int value) { note(setter, std::to_string(value)); }
  // Without this overload a bool would be promoted to int and recorded as 1 or 0. The explicit
  // std::string matters: a bare "yes" is a pointer, which converts to bool in preference to
  // std::string, so the call would pick this same overload and recurse without end.
  void note(const char* setter, bool value) { note(setter, std::string(value ? "yes" : "no")); }

  std::function<void(const std::string&)> record_;
};

}  // namespace vt::test
