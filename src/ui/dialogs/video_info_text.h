// SPDX-License-Identifier: MIT
// What the video information dialog shows, and which link Enter opens: plain text rules,
// apart from the window so they are tested without one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt::ui {

/// The four lines of the information text: title, channel, duration and views, each after its
/// translated label and one blank. Title and channel are cleaned; the others shown as held.
[[nodiscard]] std::string build_video_info_text(const Record& info);
/// The cleaned title, or the "not applicable" text when the record has none.
[[nodiscard]] std::string video_info_title(const Record& info);
/// The cleaned description, or the "no description" text when the record has none.
[[nodiscard]] std::string video_info_description(const Record& info);

/// A link found in a text, with offsets in characters (code points) as text controls count.
struct TextLink {
  std::size_t start = 0;  ///< first character
  std::size_t end = 0;    ///< one past the last character
  std::string text;
};

/// The links of `text`, left to right, without overlaps: "http://" or "https://", or "www.",
/// followed by at least one character that is not white space, "<", ">", '"' or "'". Case
/// matters ("HTTP://" starts no link); trailing punctuation belongs to the link.
[[nodiscard]] std::vector<TextLink> find_text_links(std::string_view text);

/// The link Enter opens: the first link whose span, widened by 5 characters on each side,
/// holds `caret`; else the whole `selection` when a link starts at its first character; else
/// none.
[[nodiscard]] std::optional<std::string> link_at_caret(std::string_view text, long caret,
                                                       std::string_view selection);

}  // namespace vt::ui
