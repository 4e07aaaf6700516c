// SPDX-License-Identifier: MIT
// Every text the program shows or speaks is looked up here by key.
//
//   vt::_("tab_search")                                  -> "Search"
//   vt::_("search_results_count", {{"count", 12}})       -> "12 results"
//
// Lookup order: the current language's catalogue, then the English one, then the key itself.
// Named placeholders are filled only when values are given; a text whose placeholder has no
// value, or whose pattern is faulty, comes back unformatted (a faulty pattern is logged once).
//
// Keys in the code: the catalogue test (tests/core/translation_keys_test.cpp) reads src/ and
// checks that locales/en.json holds every key written as a text literal directly inside
// `_("...")`, `tr_key("...")` or as the first argument of `AppFriendlyError`,
// `AppSecurityError` or `AppUpdateError`. A key kept in a table or returned by a function is
// written with `tr_key("...")` so that the test finds it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/named_format.h"

namespace vt {

/// The text of `key` in the current language, formatted with `values` when any are given.
/// Safe on any thread; never throws for a missing key or a faulty catalogue text.
[[nodiscard]] std::string _(std::string_view key, const FormatArgs& values = {});

/// The text of the plural form the current language's rules (ICU's CLDR plural rules) give
/// `count` ("1 week ago", "3 weeks ago"), formatted with "count" and `values`. `key` is the
/// "other" form and `one_key` the "one" form; a language's other forms are `key` + "_zero",
/// "_two", "_few" or "_many", each only where its rules name that form (Arabic all six; Spanish
/// and French one, many and other). Write both keys with tr_key.
[[nodiscard]] std::string counted(std::string_view key, std::string_view one_key, long long count,
                                  FormatArgs values = {});
/// The key of the form `counted` takes for `count`, for a text that counts one value and is
/// formatted with others.
[[nodiscard]] std::string plural_key(std::string_view key, std::string_view one_key, long long count);
/// The plural category ICU's rules give `count` in `language` ("zero", "one", "two", "few",
/// "many", "other"); "other" when the language has no rules.
[[nodiscard]] std::string plural_category(std::string_view language, long long count);
/// The plural categories of `language`, as ICU's rules name them ("one", "other" for English).
[[nodiscard]] std::vector<std::string> plural_categories(std::string_view language);
/// `value` with `decimals` decimals (0 to 6), written with the current language's decimal
/// separator ("number_decimal_separator": "1.25" in English, "1,25" in Spanish).
[[nodiscard]] std::string decimal_text(double value, int decimals);
/// `value` with one decimal, as decimal_text writes it ("1.5" in English, "1,5" in Spanish).
[[nodiscard]] std::string one_decimal_text(double value);

/// Marks a key that is looked up later (kept in a table, returned as a reason); returns it.
[[nodiscard]] constexpr std::string_view tr_key(std::string_view key) { return key; }

/// Loads the language `code` ("system" picks the detected one); true when its pack loaded.
/// Call it on the GUI thread. The caller stores the choice.
[[nodiscard]] bool set_language(std::string_view code);
/// The current language code (never "system").
[[nodiscard]] std::string get_language();
/// The operating system's language as a supported code; "en" when none matches.
[[nodiscard]] std::string detect_system_language();

/// Where faults of catalogue texts are reported (one line each). The translation layer sits
/// below the error log, so the entry point hands the log in; until then they go to stderr.
using TranslationFaultLogger = std::function<void(std::string_view message)>;
void set_translation_fault_logger(TranslationFaultLogger logger);

/// The toolkit's side of a language (its own locale and stock texts). The translation layer
/// links no toolkit: the GUI program installs a maker (utils/gui/toolkit_locale.h) at start, and
/// each translator keeps the one it made (at its construction, or at its first language change
/// after the maker came).
class ToolkitLocale {
 public:
  virtual ~ToolkitLocale() = default;
  /// Follows a language change to `code` ("en" when the asked-for pack did not load); called on
  /// the thread that changed the language.
  virtual void activate(std::string_view code) = 0;
};
using ToolkitLocaleMaker = std::function<std::unique_ptr<ToolkitLocale>()>;
void set_toolkit_locale_maker(ToolkitLocaleMaker maker);

/// Hashes keys given as any text form, so a lookup by string_view makes no string.
struct CatalogueKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
/// A catalogue: key -> text. Keys whose value was null are absent.
using Catalogue = std::unordered_map<std::string, std::string, CatalogueKeyHash, std::equal_to<>>;

class Translator {
 public:
  struct LanguageEntry {
    std::string_view code;
    std::string_view name;  ///< the language's name in itself
  };
  /// The supported languages, in the order callers list them.
  static const std::vector<LanguageEntry>& AVAILABLE_LANGUAGES();
  static constexpr std::string_view SYSTEM_LANGUAGE_CODE = "system";

  /// Where packs are looked for and which rules apply.
  struct Layout {
    bool packaged = false;
    /// Packaged: `locales` beside the executable. Development: `locales` in the source tree.
    std::filesystem::path locales_dir;
    /// Development only: packs the build staged beside the executable are preferred to packs
    /// in `locales_dir`; plain JSON catalogues are read from `locales_dir` alone.
    std::filesystem::path staged_locales_dir;
    std::string pack_extension = ".lng";
    bool require_signed_packs_when_packaged = true;
  };
  /// The layout of this program: packaged or development, by the build setting.
  [[nodiscard]] static Layout default_layout();

  /// Loads the English catalogue, then "en". Never fails for a missing or invalid pack.
  explicit Translator(Layout layout);
  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  /// The process-wide translator, created on the first call (thread-safe).
  [[nodiscard]] static Translator& get_instance();
  /// Tests only: makes `replacement` the instance (nullptr restores the real one).
  static void replace_instance_for_testing(std::unique_ptr<Translator> replacement);

  /// Switches language; publishes the new catalogue in one step while readers go on.
  /// False for an unsupported code (nothing changes) or when the pack did not load (texts
  /// become English). English is the catalogue read at construction; it is read again only
  /// when that read failed.
  [[nodiscard]] bool load_language(std::string_view code);
  [[nodiscard]] std::string get(std::string_view key, const FormatArgs& values = {}) const;
  /// True when the current catalogue or the English one holds `key`.
  [[nodiscard]] bool has(std::string_view key) const;
  [[nodiscard]] std::string get_current_language() const;
  [[nodiscard]] std::string get_current_language_name() const;
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> get_available_languages() const;
  [[nodiscard]] const Layout& layout() const { return layout_; }

  /// The catalogue of `code` from the locales folder by the file-choice rules, or nullopt
  /// when none could be read or it is not a map.
  [[nodiscard]] std::optional<Catalogue> load_language_data(std::string_view code) const;
  /// The first supported code among locale names (es_ES, fr-CA, tr_TR.UTF-8 ...), or "en".
  [[nodiscard]] static std::string language_from_locale_names(const std::vector<std::string>& names);
  /// Pack extension with its leading dot ("lng" -> ".lng", "" -> ".lng").
  [[nodiscard]] static std::string normalized_extension(std::string_view extension);

 private:
  struct State {
    std::shared_ptr<const Catalogue> strings;
    std::string language;
  };
  [[nodiscard]] std::shared_ptr<const State> state() const;
  /// The current state as this thread last saw it, renewed when a new one was published: a
  /// lookup touches no lock and no shared reference count. Valid until this thread's next call.
  [[nodiscard]] const State& thread_snapshot() const;
  void publish(std::shared_ptr<const Catalogue> strings, std::string language);
  /// Called with `load_mutex_` held.
  void activate_toolkit_locale(std::string_view code);
  void report_fault(std::string_view key, const std::string& error) const;

  Layout layout_;
  std::shared_ptr<const Catalogue> fallback_strings_;
  bool english_loaded_ = false;  // the English catalogue read at construction is the one "en" uses
  std::atomic<std::shared_ptr<const State>> state_;
  std::atomic<std::uint64_t> state_version_{0};  // unique among all translators, per publish
  std::mutex load_mutex_;                        // one language change at a time
  std::unique_ptr<ToolkitLocale> toolkit_locale_;
  mutable std::mutex reported_mutex_;
  mutable std::unordered_set<std::string> reported_keys_;
};

}  // namespace vt
