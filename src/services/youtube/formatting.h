// SPDX-License-Identifier: MIT
// Display strings made from raw Data API, yt-dlp and player values (durations, counts, ages)
// and the common error record of a failed API call. Stateless, safe on any thread; no function
// throws: an unusable value gives the "not_applicable" text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "services/youtube/api_read.h"
#include "utils/text_utils.h"

namespace vt::services {

/// `clean_display_text` of an API value, then `without_hidden_controls`: the one step every
/// text of the Data API and of yt-dlp goes through as it is read into a record, so no control,
/// terminal sequence or direction mark of a server reaches a list, a dialog or speech. None
/// gives `fallback` as passed (an empty text stays empty); with `strip_html` line-break tags
/// become line feeds and other tags go.
[[nodiscard]] std::string clean_api_text(const Record& value, std::string_view fallback = {},
                                         StripHtml strip_html = StripHtml::no);
/// The translated "not_applicable" text every missing value is shown as.
[[nodiscard]] std::string not_applicable_text();

/// Whole seconds of an ISO 8601 time-only duration ("PT1H2M3S"); 0 for anything else,
/// durations with a date part ("P1DT2H") included.
[[nodiscard]] std::int64_t parse_iso8601_duration(const Record& duration_str);

/// "1:02:03", "05:00", "0:00" for a duration text or a number of seconds; the "not_applicable"
/// text for none, other texts, and negative totals.
[[nodiscard]] std::string format_duration(const Record& duration_input);

/// A count as "views_plain", "views_thousands", "views_millions" or "views_billions".
[[nodiscard]] std::string format_view_count(const Record& count);
/// A count as "list_subscribers" with a suffix K, M or B from a thousand up.
[[nodiscard]] std::string format_subscriber_count(const Record& count);
/// A channel's number of videos as "list_videos", scaled like subscribers ("12", "1.5K").
[[nodiscard]] std::string format_video_count(const Record& count);
/// A live stream's watchers as "live_viewers" in the plural form of the count (the API sends
/// the count as a text); a value that is no whole number as it stands.
[[nodiscard]] std::string format_live_viewers(const Record& viewers);

/// The age of a publication ("today", "yesterday", "days_ago" ... "years_ago", "future")
/// against `now`. Takes RFC 3339 / ISO 8601 texts, "YYYYMMDD" texts and seconds since 1970.
[[nodiscard]] std::string format_publish_time(const Record& publish_time_str,
                                              std::chrono::system_clock::time_point now);
/// The same against the current time.
[[nodiscard]] std::string format_publish_time(const Record& publish_time_str);

/// The failure form of an action result: ok false, status, reason, message, in this order,
/// read from the Data API's error body when it is the standard one.
[[nodiscard]] Record youtube_api_error_result(const ApiError& error);

}  // namespace vt::services
