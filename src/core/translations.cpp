// SPDX-License-Identifier: MIT
#include "core/translations.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/json.h"
#include "base/strings.h"
#include "core/config.h"
#include "core/language_pack.h"

namespace fs = std::filesystem;

namespace vt {

namespace {

// Guards the hooks the program hands in: the fault logger and the toolkit locale maker.
std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}

TranslationFaultLogger& fault_logger() {
  static TranslationFaultLogger logger = [](std::string_view message) {
    const std::string line = "[WARNING] Vellumtide: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
  };
  return logger;
}

ToolkitLocaleMaker& toolkit_locale_maker() {
  static ToolkitLocaleMaker maker;
  return maker;
}

bool is_available(std::string_view code) {
  const auto& languages = Translator::AVAILABLE_LANGUAGES();
  return std::any_of(languages.begin(), languages.end(), [&](const auto& l) { return l.code == code; });
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

/// A catalogue from a parsed JSON object: null values count as missing, texts stay as they
/// are, any other value is kept in its text form.
Catalogue to_catalogue(const Record& data) {
  Catalogue catalogue;
  catalogue.reserve(data.size());
  for (const auto& [key, value] : data.items()) {
    if (value.is_null()) continue;
    catalogue.emplace(key, value.is_string() ? value.get<std::string>() : to_text(value));
  }
  return catalogue;
}

std::atomic<Translator*> g_test_instance{nullptr};

std::unique_ptr<Translator>& test_instance_owner() {
  static std::unique_ptr<Translator> owner;
  return owner;
}

}  // namespace

void set_translation_fault_logger(TranslationFaultLogger logger) {
  std::lock_guard lock(hooks_mutex());
  fault_logger() = std::move(logger);
}

void set_toolkit_locale_maker(ToolkitLocaleMaker maker) {
  std::lock_guard lock(hooks_mutex());
  toolkit_locale_maker() = std::move(maker);
}

const std::vector<Translator::LanguageEntry>& Translator::AVAILABLE_LANGUAGES() {
  static const std::vector<LanguageEntry> languages = {
      {"en", "English"}, {"es", "Español"}, {"fr", "Français"}, {"ar", "العربية"}, {"tr", "Türkçe"},
  };
  return languages;
}

Translator::Layout Translator::default_layout() {
  Layout layout;
  layout.packaged = config::is_packaged();
  const fs::path exe_dir = config::executable_dir();
  if (layout.packaged) {
    layout.locales_dir = exe_dir / "locales";
  } else {
    layout.locales_dir = fs::path(VT_SOURCE_DIR_FOR_DEV_LAYOUT) / "locales";
    layout.staged_locales_dir = exe_dir / "locales";
  }
  layout.pack_extension = std::string(config::TRANSLATION_PACK_EXTENSION);
  layout.require_signed_packs_when_packaged = config::TRANSLATION_REQUIRE_SIGNED_PACKS_WHEN_FROZEN;
  return layout;
}

Translator::Translator(Layout layout) : layout_(std::move(layout)) {
  {
    std::lock_guard lock(hooks_mutex());
    if (toolkit_locale_maker()) toolkit_locale_ = toolkit_locale_maker()();
  }
  auto english = load_language_data("en");
  english_loaded_ = english.has_value();
  fallback_strings_ = std::make_shared<const Catalogue>(english ? std::move(*english) : Catalogue{});
  publish(std::make_shared<const Catalogue>(), "en");
  (void)load_language("en");
}

Translator::~Translator() = default;

Translator& Translator::get_instance() {
  if (Translator* replaced = g_test_instance.load(std::memory_order_acquire)) return *replaced;
  // Deliberately never destroyed: worker threads may still look texts up during exit.
  static Translator* const instance = new Translator(default_layout());
  return *instance;
}

void Translator::replace_instance_for_testing(std::unique_ptr<Translator> replacement) {
  g_test_instance.store(replacement.get(), std::memory_order_release);
  test_instance_owner() = std::move(replacement);
}

std::string Translator::normalized_extension(std::string_view extension) {
  std::string ext = extension.empty() ? std::string(".lng") : std::string(extension);
  if (ext.front() != '.') ext.insert(ext.begin(), '.');
  return ext;
}

std::optional<Catalogue> Translator::load_language_data(std::string_view code) const {
  const std::string pack_name = std::string(code) + normalized_extension(layout_.pack_extension);
  fs::path pack_path = layout_.locales_dir / pack_name;
  if (!layout_.packaged && !layout_.staged_locales_dir.empty() &&
      path_exists(layout_.staged_locales_dir / pack_name)) {
    pack_path = layout_.staged_locales_dir / pack_name;
  }
  const fs::path json_path = layout_.locales_dir / (std::string(code) + ".json");

  auto read_json = [&]() -> std::optional<Record> {
    if (!path_exists(json_path)) return std::nullopt;
    try {
      return language_pack::load_json_locale(json_path);
    } catch (...) {
      return std::nullopt;
    }
  };

  // The readers' errors stop here: a language that cannot be read simply is not loaded.
  std::optional<Record> data;
  if (path_exists(pack_path)) {
    try {
      data = language_pack::load_signed_pack_locale(pack_path);
    } catch (...) {
      if (!layout_.packaged) data = read_json();
    }
  } else if (!(layout_.packaged && layout_.require_signed_packs_when_packaged)) {
    data = read_json();
  }
  if (!data || !data->is_object()) return std::nullopt;
  return to_catalogue(*data);
}

std::shared_ptr<const Translator::State> Translator::state() const {
  return state_.load(std::memory_order_acquire);
}

const Translator::State& Translator::thread_snapshot() const {
  struct Seen {
    const Translator* owner = nullptr;
    std::uint64_t version = 0;
    std::shared_ptr<const State> state;
  };
  thread_local Seen seen;
  const std::uint64_t version = state_version_.load(std::memory_order_acquire);
  if (seen.owner != this || seen.version != version || !seen.state) {
    // The state read here is at least as new as `version`; a newer one raises the version
    // again, so the next lookup renews it.
    seen.state = state();
    seen.owner = this;
    seen.version = version;
  }
  return *seen.state;
}

void Translator::publish(std::shared_ptr<const Catalogue> strings, std::string language) {
  static std::atomic<std::uint64_t> last_version{0};
  auto next = std::make_shared<const State>(State{std::move(strings), std::move(language)});
  state_.store(std::move(next), std::memory_order_release);
  state_version_.store(last_version.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool Translator::load_language(std::string_view requested) {
  std::lock_guard lock(load_mutex_);
  const std::string code =
      requested == SYSTEM_LANGUAGE_CODE ? detect_system_language() : std::string(requested);
  if (!is_available(code)) return false;

  // English is read once, at construction: start-up asks for it several times (the
  // translator's own start, the process's preparation, the stored choice), and a pack is
  // parsed (and, packaged, verified) whole each time it is read.
  if (code == "en" && english_loaded_) {
    publish(fallback_strings_, code);
    activate_toolkit_locale(code);
    return true;
  }
  if (auto data = load_language_data(code)) {
    publish(std::make_shared<const Catalogue>(std::move(*data)), code);
    activate_toolkit_locale(code);
    return true;
  }
  // The texts become English, but the asked-for language stays current (except that a failed
  // "en" keeps whatever was current), so a later retry and the settings agree.
  std::string current = code != "en" ? code : state()->language;
  publish(fallback_strings_, std::move(current));
  activate_toolkit_locale("en");
  return false;
}

bool Translator::has(std::string_view key) const {
  const State& snapshot = thread_snapshot();
  return snapshot.strings->find(key) != snapshot.strings->end() ||
         fallback_strings_->find(key) != fallback_strings_->end();
}

std::string Translator::get(std::string_view key, const FormatArgs& values) const {
  const State& snapshot = thread_snapshot();
  const std::string* text = nullptr;
  if (auto it = snapshot.strings->find(key); it != snapshot.strings->end()) {
    text = &it->second;
  } else if (auto fb = fallback_strings_->find(key); fb != fallback_strings_->end()) {
    text = &fb->second;
  }
  if (text == nullptr) return std::string(key);
  if (values.empty()) return *text;

  FormatResult result = format_named(*text, values);
  switch (result.outcome) {
    case FormatOutcome::Formatted:
      return std::move(result.text);
    case FormatOutcome::MissingName:
      return *text;
    case FormatOutcome::Invalid: {
      // A faulty catalogue text must not end the caller (often a worker thread): show it
      // unformatted and tell the log once. The text is taken first: the log may look texts
      // up and so renew this thread's snapshot.
      std::string unformatted = *text;
      report_fault(key, result.error);
      return unformatted;
    }
  }
  return *text;
}

void Translator::report_fault(std::string_view key, const std::string& error) const {
  {
    std::lock_guard lock(reported_mutex_);
    if (!reported_keys_.emplace(key).second) return;
  }
  const std::string message =
      "The text of translation key '" + std::string(key) + "' cannot be formatted: " + error;
  TranslationFaultLogger logger;
  {
    std::lock_guard lock(hooks_mutex());
    logger = fault_logger();
  }
  if (logger) logger(message);
}

std::string Translator::get_current_language() const { return state()->language; }

std::string Translator::get_current_language_name() const {
  const std::string code = get_current_language();
  for (const auto& language : AVAILABLE_LANGUAGES()) {
    if (language.code == code) return std::string(language.name);
  }
  return "English";
}

std::vector<std::pair<std::string, std::string>> Translator::get_available_languages() const {
  std::vector<std::pair<std::string, std::string>> copy;
  for (const auto& language : AVAILABLE_LANGUAGES()) {
    copy.emplace_back(std::string(language.code), std::string(language.name));
  }
  return copy;
}

void Translator::activate_toolkit_locale(std::string_view code) {
  // A translator made before the toolkit was set up (a text looked up while static objects are
  // made) takes the toolkit's side at its first language change after that.
  if (!toolkit_locale_) {
    std::lock_guard lock(hooks_mutex());
    if (toolkit_locale_maker()) toolkit_locale_ = toolkit_locale_maker()();
  }
  if (toolkit_locale_) toolkit_locale_->activate(code);
}

std::string Translator::language_from_locale_names(const std::vector<std::string>& names) {
  for (std::string name : names) {
    if (name.empty()) continue;
    std::replace(name.begin(), name.end(), '-', '_');
    name = name.substr(0, name.find('.'));
    name = name.substr(0, name.find('_'));
    name = ascii_lower(name);
    if (is_available(name)) return name;
  }
  return "en";
}

std::string _(std::string_view key, const FormatArgs& values) {
  return Translator::get_instance().get(key, values);
}

namespace {

/// ICU's plural rules of `language`, made once per language (the rules are immutable, and
/// `select` is safe on any thread); null where ICU has none.
const icu::PluralRules* plural_rules(std::string_view language) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> rules;
  std::lock_guard lock(mutex);
  if (const auto found = rules.find(language); found != rules.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> made(
      icu::PluralRules::forLocale(icu::Locale(std::string(language).c_str()), status));
  if (U_FAILURE(status)) made.reset();
  return rules.emplace(std::string(language), std::move(made)).first->second.get();
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string plural_category(std::string_view language, long long count) {
  const icu::PluralRules* rules = plural_rules(language);
  if (rules == nullptr) return "other";
  return to_utf8(rules->select(static_cast<int32_t>(std::clamp<long long>(count, INT32_MIN, INT32_MAX))));
}

std::vector<std::string> plural_categories(std::string_view language) {
  std::vector<std::string> categories;
  const icu::PluralRules* rules = plural_rules(language);
  if (rules == nullptr) return {"other"};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
  if (U_FAILURE(status) || keywords == nullptr) return {"other"};
  while (const icu::UnicodeString* keyword = keywords->snext(status)) {
    if (U_FAILURE(status)) break;
    categories.push_back(to_utf8(*keyword));
  }
  return categories;
}

std::string plural_key(std::string_view key, std::string_view one_key, long long count) {
  const std::string category = plural_category(get_language(), count);
  if (category == "one") return std::string(one_key);
  if (category == "other") return std::string(key);
  // A pack that lacks a form of its language says the count in its "other" form.
  std::string form = std::string(key) + "_" + category;
  return Translator::get_instance().has(form) ? form : std::string(key);
}

std::string counted(std::string_view key, std::string_view one_key, long long count, FormatArgs values) {
  values.push_back({"count", count});
  return _(plural_key(key, one_key, count), values);
}

std::string decimal_text(double value, int decimals) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 6), value);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  std::string text(buffer, static_cast<std::size_t>(length));
  // snprintf follows LC_NUMERIC, which the program keeps at "C": the point is then the only
  // separator it writes.
  const std::string_view separator_key = tr_key("number_decimal_separator");
  if (const std::size_t point = text.find('.');
      point != std::string::npos && Translator::get_instance().has(separator_key))
    text.replace(point, 1, _(separator_key));
  return text;
}

std::string one_decimal_text(double value) { return decimal_text(value, 1); }

bool set_language(std::string_view code) { return Translator::get_instance().load_language(code); }

std::string get_language() { return Translator::get_instance().get_current_language(); }

std::string detect_system_language() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  std::vector<std::string> names;
  // The user's default locale as POSIX defines it: LC_ALL, then LC_MESSAGES, then LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::string value = env(variable); !value.empty()) {
      names.push_back(value);
      break;
    }
  }
  if (const char* ctype = std::setlocale(LC_CTYPE, nullptr)) names.emplace_back(ctype);
  names.push_back(env("LANG"));
  return Translator::language_from_locale_names(names);
}

}  // namespace vt
