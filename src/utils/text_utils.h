// SPDX-License-Identifier: MIT
// Text from the API, yt-dlp, the database and backup files made fit to be shown and spoken:
// character references are always decoded; markup tags go only when the caller asks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vt {

/// Whether markup tags are removed (the three line-break tags becoming line feeds first).
enum class StripHtml : bool { no = false, yes = true };

/// The display form of a text: with `StripHtml::yes`, "<br>", "<br />" and "<br/>" become line
/// feeds and every other tag goes; then HTML5 character references are decoded. Nothing is
/// trimmed or folded. Bytes that are not valid UTF-8 become U+FFFD, so the result can always
/// be shown, spoken and stored.
[[nodiscard]] std::string clean_display_text(std::string_view text, StripHtml strip_html = StripHtml::no);
[[nodiscard]] std::string clean_display_text(const std::string& text, StripHtml strip_html = StripHtml::no);
[[nodiscard]] std::string clean_display_text(const char* text, StripHtml strip_html = StripHtml::no);

/// The same for any record value: none gives `fallback` exactly as passed (any value, none
/// included); a number gives its decimal text, which is then cleaned like any text.
[[nodiscard]] Record clean_display_text(const Record& value, const Record& fallback = std::string(),
                                        StripHtml strip_html = StripHtml::no);

/// The cleaned text of a record value, or `fallback` unchanged when the value is none.
[[nodiscard]] std::string clean_display_string(const Record& value, std::string_view fallback = {},
                                               StripHtml strip_html = StripHtml::no);

/// `text` without the characters that show nothing yet change how the text around them is
/// shown or read: control characters (all of C0 but tab and line feed, DEL, all of C1) and the
/// bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
/// U+2069), and every terminal sequence that an ESC or a CSI begins, whole ("\x1b[2J" goes, not
/// only its ESC). A comment or a title from outside then cannot turn the text after it around
/// or send a screen reader a control. Invalid bytes become U+FFFD.
[[nodiscard]] std::string without_hidden_controls(std::string_view text);

/// `without_hidden_controls` of a text shown on one line (a title, a name): every run of line
/// breaks and tabs (line feed, tab, U+2028, U+2029) becomes one space, and blanks at either end
/// go. A text of only hidden characters and blanks gives "".
[[nodiscard]] std::string one_line_text(std::string_view text);

/// The user-visible text fields of a media item, in the order they are cleaned.
inline constexpr std::string_view MEDIA_ITEM_TEXT_FIELDS[] = {"title",         "name",        "channel",
                                                              "channel_title", "description", "author",
                                                              "uploader",      "artist",      "album_artist"};

/// A copy of `item` whose user-visible text fields hold their references decoded (tags stay).
/// Fields that are none stay none; absent fields are not added; other keys are copied as
/// they are. Anything that is not a record comes back unchanged.
[[nodiscard]] Record clean_media_item_text(const Record& item);

/// The same done on `item` itself: only the fields that change are rewritten.
void clean_media_item_text_in_place(Record& item);

/// `clean_media_item_text` of every element, in order.
[[nodiscard]] std::vector<Record> clean_media_items(const std::vector<Record>& items);
/// The same, taking the records over and cleaning them in place (nothing is copied).
[[nodiscard]] std::vector<Record> clean_media_items(std::vector<Record>&& items);
/// The same for a list held in a record value; none (or any value that is not a list) gives an
/// empty list.
[[nodiscard]] Record clean_media_items(const Record& items);

}  // namespace vt
