// SPDX-License-Identifier: MIT
// The closed sets of text values that several parts of the program exchange and store, and
// the typed collection context. The text of a member is what storage holds; it never changes.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace vt {

enum class MediaType { VIDEO, PLAYLIST, CHANNEL, URL, UNKNOWN };
enum class SearchType { VIDEOS, LIVE, PLAYLISTS, CHANNELS, AUTO, LIBRARY };
enum class LibrarySection { PLAYLISTS, SAVED_PLAYLISTS, SUBSCRIPTIONS, LIKED };
enum class DownloadStatus { QUEUED, DOWNLOADING, COMPLETED, FAILED, CANCELLED };
enum class DownloadType { VIDEO, AUDIO, PLAYLIST, CHANNEL };
enum class OutputFormat { BEST, AUDIO };
enum class RepeatMode { OFF, ONE, ALL };

/// The members of each enumeration with their texts, in definition order.
template <class E>
struct StringEnumTraits;

#define VT_STRING_ENUM_TRAITS(E, N, ...)                                                      \
  template <>                                                                                 \
  struct StringEnumTraits<E> {                                                                \
    static constexpr std::array<std::pair<E, std::string_view>, N> members = {{__VA_ARGS__}}; \
  }

VT_STRING_ENUM_TRAITS(MediaType, 5, {MediaType::VIDEO, "video"}, {MediaType::PLAYLIST, "playlist"},
                      {MediaType::CHANNEL, "channel"}, {MediaType::URL, "url"},
                      {MediaType::UNKNOWN, "unknown"});
VT_STRING_ENUM_TRAITS(SearchType, 6, {SearchType::VIDEOS, "videos"}, {SearchType::LIVE, "live"},
                      {SearchType::PLAYLISTS, "playlists"}, {SearchType::CHANNELS, "channels"},
                      {SearchType::AUTO, "auto"}, {SearchType::LIBRARY, "library"});
VT_STRING_ENUM_TRAITS(LibrarySection, 4, {LibrarySection::PLAYLISTS, "playlists"},
                      {LibrarySection::SAVED_PLAYLISTS, "saved_playlists"},
                      {LibrarySection::SUBSCRIPTIONS, "subscriptions"}, {LibrarySection::LIKED, "liked"});
VT_STRING_ENUM_TRAITS(DownloadStatus, 5, {DownloadStatus::QUEUED, "queued"},
                      {DownloadStatus::DOWNLOADING, "downloading"}, {DownloadStatus::COMPLETED, "completed"},
                      {DownloadStatus::FAILED, "failed"}, {DownloadStatus::CANCELLED, "cancelled"});
VT_STRING_ENUM_TRAITS(DownloadType, 4, {DownloadType::VIDEO, "video"}, {DownloadType::AUDIO, "audio"},
                      {DownloadType::PLAYLIST, "playlist"}, {DownloadType::CHANNEL, "channel"});
VT_STRING_ENUM_TRAITS(OutputFormat, 2, {OutputFormat::BEST, "best"}, {OutputFormat::AUDIO, "audio"});
VT_STRING_ENUM_TRAITS(RepeatMode, 3, {RepeatMode::OFF, "off"}, {RepeatMode::ONE, "one"},
                      {RepeatMode::ALL, "all"});

#undef VT_STRING_ENUM_TRAITS

template <class E>
concept StringEnum = requires {
  StringEnumTraits<E>::members;
};

/// The stored text of a member.
template <StringEnum E>
[[nodiscard]] constexpr std::string_view to_string(E member) {
  for (const auto& [m, text] : StringEnumTraits<E>::members) {
    if (m == member) return text;
  }
  return {};
}

/// The texts of all members, in definition order.
template <StringEnum E>
[[nodiscard]] constexpr auto values() {
  std::array<std::string_view, StringEnumTraits<E>::members.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = StringEnumTraits<E>::members[i].second;
  return out;
}

/// A member compares equal to its own text.
template <StringEnum E>
[[nodiscard]] constexpr bool operator==(E member, std::string_view text) {
  return to_string(member) == text;
}

namespace detail {
std::string enum_lookup_text(const Record& value);
std::string trim_enum_text(std::string_view text);
}  // namespace detail

/// The member whose text equals the trimmed text form of `value`, case-sensitively, or none.
/// Empty values (none, "", 0, false, empty list or record) match nothing.
template <StringEnum E>
[[nodiscard]] std::optional<E> try_coerce(const Record& value) {
  const std::string text = detail::enum_lookup_text(value);
  for (const auto& [m, member_text] : StringEnumTraits<E>::members) {
    if (member_text == text) return m;
  }
  return std::nullopt;
}
template <StringEnum E>
[[nodiscard]] std::optional<E> try_coerce(std::string_view value) {
  const std::string text = detail::trim_enum_text(value);
  for (const auto& [m, member_text] : StringEnumTraits<E>::members) {
    if (member_text == text) return m;
  }
  return std::nullopt;
}
/// A member of another enumeration is looked up by its text.
template <StringEnum E, StringEnum Other>
[[nodiscard]] std::optional<E> try_coerce(Other member) {
  return try_coerce<E>(to_string(member));
}

/// `try_coerce`, with `fallback` when nothing matches.
template <StringEnum E, class V>
[[nodiscard]] E coerce(const V& value, E fallback) {
  return try_coerce<E>(value).value_or(fallback);
}
template <StringEnum E>
[[nodiscard]] E coerce(const char* value, E fallback) {
  return try_coerce<E>(std::string_view(value ? value : "")).value_or(fallback);
}

/// The channel or playlist that a list shows. Immutable; equal when all three fields are.
class CollectionContext {
 public:
  CollectionContext(std::string type, std::string id, std::string title = {})
      : type_(std::move(type)), id_(std::move(id)), title_(std::move(title)) {}

  /// Reads "type", "id" and "title" of a key/value record; a missing or empty value (none,
  /// "", 0, false) gives the empty text, anything else its text form, untrimmed.
  [[nodiscard]] static CollectionContext from_item(const Record& item);
  [[nodiscard]] static CollectionContext from_item(const Record* item);

  [[nodiscard]] const std::string& type() const { return type_; }
  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& title() const { return title_; }

  friend bool operator==(const CollectionContext&, const CollectionContext&) = default;

 private:
  std::string type_;
  std::string id_;
  std::string title_;
};

}  // namespace vt

template <>
struct std::hash<vt::CollectionContext> {
  std::size_t operator()(const vt::CollectionContext& c) const noexcept {
    std::hash<std::string> h;
    std::size_t seed = h(c.type());
    seed ^= h(c.id()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= h(c.title()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};
