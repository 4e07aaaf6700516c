// SPDX-License-Identifier: MIT
// What the fuzzed readers call outside this small build, stood in for once for every target
// (the program files are compiled several to a unit, so a target can link code of another
// target's reader that calls these). Messages, the settings folder and the build's pack keys are
// not under test.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/translations.h"
#include "persistence/text_services.h"
#include "platform/registry_store.h"
#include "utils/error_logger.h"
#include "utils/text_utils.h"

namespace vt {
std::string _(std::string_view key, const FormatArgs&) { return std::string(key); }
std::string counted(std::string_view key, std::string_view, long long, FormatArgs) {
  return std::string(key);
}
std::string one_decimal_text(double value) { return std::to_string(value); }
}  // namespace vt

// The pack keys normally come from the build; here a fixed pair stands in for them.
namespace vt::config {
std::string_view TRANSLATION_SIGNING_PUBLIC_KEY_B64() {
  return "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
}
std::string_view TRANSLATION_ENCRYPTION_KEY_B64() { return "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="; }
}  // namespace vt::config

// The sessions import needs only the cleaning helpers; the translation and link lookups stay out.
namespace vt::persistence {
std::string clean_display_text(const Record& value, const std::string& fallback) {
  return clean_display_string(value, fallback);
}
std::string translate(std::string_view key, const std::map<std::string, std::string>&) {
  return std::string(key);
}
std::optional<std::string> extract_video_id(const std::string&) { return std::nullopt; }
Record clean_media_item_text(const Record& item) { return vt::clean_media_item_text(item); }
}  // namespace vt::persistence

// A paged read that a server will not let end says so in the error log, which is not under test.
namespace vt {
void ErrorLogger::warning(std::string_view) {}
}  // namespace vt

// The key file's default folder (the settings store's) is never used here.
namespace vt::platform {
std::filesystem::path RegistryStore::default_folder() { return "/nonexistent"; }
}  // namespace vt::platform
