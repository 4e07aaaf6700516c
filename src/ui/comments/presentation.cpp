// SPDX-License-Identifier: MIT
#include "ui/comments/presentation.h"

#include <charconv>

#include "base/strings.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/youtube/formatting.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"
#include "utils/url_codec.h"
#include "utils/youtube_errors.h"

namespace vt::ui {

namespace {

/// A value of the resource, or none when it is missing.
const Record& value_or_none(const Record& record, std::string_view key) {
  // The function returns a reference, so the missing case needs an object that outlives the call;
  // one null record serves all of them.
  static const Record none;
  const Record* value = find_value(record, key);
  return value != nullptr ? *value : none;
}

/// An id or address as the API gave it; anything but a text counts as empty.
std::string raw_text(const Record& record, std::string_view key) { return get_string(record, key); }

/// A count of the API: a whole number (or a text of digits, as some answers carry them);
/// anything else is 0.
std::int64_t api_count(const Record& record, std::string_view key) {
  const Record* value = find_value(record, key);
  if (value == nullptr) return 0;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    std::int64_t out = 0;
    // from_chars skips no leading blank and stops at the first non-digit, and the end check then
    // refuses leftovers: "12" gives 12, while "12 likes", an empty text and a number too large for
    // 64 bits fall through to 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error == std::errc() && end == text.data() + text.size()) return out;
  }
  return 0;
}

/// The relative age of an API time; a missing value is handed on as the empty text.
std::string age_text(const Record& snippet, std::string_view key, std::chrono::system_clock::time_point now) {
  const Record* value = find_value(snippet, key);
  // A null or a number is replaced as well, so the formatter is handed nothing but text.
  const Record time = value != nullptr && value->is_string() ? *value : Record(std::string());
  return services::format_publish_time(time, now);
}

/// The shared fields of a comment's or a reply's snippet, in the item's key order.
Record item_from_snippet(std::string id, const Record& snippet, std::chrono::system_clock::time_point now) {
  Record item = Record::object();
  // The API text step drops hidden controls; an author name of nothing else is named as a
  // missing one is (an empty name stays empty, as the API gave it).
  const Record name = value_or_none(snippet, "authorDisplayName");
  std::string author = services::clean_api_text(name, _("user_label"), StripHtml::yes);
  // The raw name has to be consulted here, because after cleaning an empty name and one made only
  // of hidden characters look the same.
  const bool only_hidden = author.empty() && name.is_string() && !name.get_ref<const std::string&>().empty();
  item["author"] = only_hidden ? _("user_label") : std::move(author);
  item["author_channel"] = raw_text(snippet, "authorChannelUrl");
  item["text"] = services::clean_api_text(value_or_none(snippet, "textDisplay"), {}, StripHtml::yes);
  item["published"] = age_text(snippet, "publishedAt", now);
  item["updated"] = age_text(snippet, "updatedAt", now);
  item["like_count"] = api_count(snippet, "likeCount");
  // The id is put into a fresh record first so that it leads the other fields, which are then
  // moved over in the order they were set above.
  Record out = Record::object();
  out["id"] = std::move(id);
  for (auto& [key, value] : item.items()) out[key] = std::move(value);
  return out;
}

// An empty value still leaves the label and its blank, which is the trailing blank that
// join_trimmed keeps on inner lines.
std::string labelled_line(std::string_view key, const std::string& value) { return _(key) + " " + value; }

/// The lines joined by line feeds, trimmed at the two ends only (an inner line keeps its
/// trailing blank).
std::string join_trimmed(const std::vector<std::string>& lines) {
  return std::string(utf8::strip(join(lines, "\n")));
}

}  // namespace

std::string comment_url(std::string_view video_id, std::string_view comment_id) {
  std::string url = canonical_youtube_video_url(video_id);
  // Without a comment id the plain video link is the answer, and without a usable video id the
  // empty text. The "&" below relies on the video address already having a query part.
  if (url.empty() || comment_id.empty()) return url;
  return url + "&lc=" + url::quote_plus(comment_id);
}

Record normalize_comment(const Record& comment_item, std::string_view video_id,
                         std::chrono::system_clock::time_point now) {
  const Record& thread_snippet = get_object(comment_item, "snippet");
  const Record& top = get_object(thread_snippet, "topLevelComment");
  std::string id = raw_text(top, "id");
  // The thread's own id stands in when the top-level comment has none. It is settled before the
  // item is built, so the "id" field and the link carry the same value.
  if (id.empty()) id = raw_text(comment_item, "id");
  Record item = item_from_snippet(id, get_object(top, "snippet"), now);
  // The reply total sits in the thread's snippet, not in the comment's, so the shared helper
  // cannot fill it in.
  item["reply_count"] = api_count(thread_snippet, "totalReplyCount");
  item["comment_url"] = comment_url(video_id, id);
  return item;
}

Record normalize_comment(const Record& comment_item, std::string_view video_id) {
  // The clock is read once per item, so its published and updated ages are measured against the
  // same moment.
  return normalize_comment(comment_item, video_id, std::chrono::system_clock::now());
}

Record normalize_reply(const Record& reply_item, std::string_view video_id, std::string_view fallback_url,
                       std::chrono::system_clock::time_point now) {
  const std::string id = raw_text(reply_item, "id");
  Record item = item_from_snippet(id, get_object(reply_item, "snippet"), now);
  // The empty id is tested here because comment_url would answer it with the bare video link, and
  // the caller's fallback would never be used.
  item["comment_url"] = id.empty() ? std::string(fallback_url) : comment_url(video_id, id);
  return item;
}

Record normalize_reply(const Record& reply_item, std::string_view video_id, std::string_view fallback_url) {
  return normalize_reply(reply_item, video_id, fallback_url, std::chrono::system_clock::now());
}

std::optional<Record> normalized_page(std::optional<Record> page,
                                      const std::function<Record(const Record&)>& normalize) {
  if (!page) return std::nullopt;
  // The key is checked before the subscript, which would otherwise insert a null "items" into the
  // page. A page without an array there is returned unchanged.
  if (Record* items = page->is_object() && page->contains("items") ? &(*page)["items"] : nullptr;
      items != nullptr && items->is_array()) {
    // Each entry is overwritten in place; normalize has finished reading the old resource by the
    // time its result is assigned.
    for (Record& item : *items) item = normalize(item);
  }
  return page;
}

Record discussion_placeholder(std::string_view text) {
  // is_actionable_discussion_item looks for this same flag, so the key must stay equal in both
  // places.
  return Record{{"is_placeholder", true}, {"text", std::string(text)}};
}

bool is_actionable_discussion_item(const Record* item) {
  if (item == nullptr || !item->is_object() || item->empty()) return false;
  return !get_bool(*item, "is_placeholder");
}

bool post_result_ok(const std::optional<Record>& result) {
  if (!result || !result->is_object()) return false;
  // Only a boolean false fails at this point. A missing "ok", or one of another type, leaves the
  // decision to the snippet, so {"ok": true} alone still counts as not posted.
  if (const Record* ok = find_value(*result, "ok"); ok != nullptr && ok->is_boolean() && !ok->get<bool>()) {
    return false;
  }
  return is_set(*result, "snippet");
}

std::string post_error_message(const std::optional<Record>& result) {
  if (!result || !result->is_object()) return comment_post_error_message(std::string(), nullptr);
  const Record* reason = find_value(*result, "reason");
  const Record* status = find_value(*result, "status");
  return comment_post_error_message(reason != nullptr ? *reason : Record(std::string()),
                                    status != nullptr ? *status : Record(nullptr));
}

std::string item_text(const Record& item, std::string_view key) {
  const Record* value = find_value(item, key);
  // Null is caught before the conversion so that it reads as empty, just like a missing key; other
  // values that are not text go through to_text.
  if (value == nullptr || value->is_null()) return {};
  return value->is_string() ? value->get<std::string>() : to_text(*value);
}

std::int64_t item_count(const Record& item, std::string_view key) { return get_int(item, key, 0); }

std::string build_comment_details(const Record& comment) {
  // The "" entries become the empty lines around the text. If the link is empty, the line feeds
  // left at the end are cut by join_trimmed, so the result ends with the comment's text.
  return join_trimmed(
      {labelled_line("comments_detail_author", item_text(comment, "author")),
       labelled_line("comments_detail_published", item_text(comment, "published")),
       labelled_line("comments_detail_updated", item_text(comment, "updated")),
       labelled_line("comments_detail_likes", std::to_string(item_count(comment, "like_count"))),
       labelled_line("comments_detail_replies", std::to_string(item_count(comment, "reply_count"))), "",
       item_text(comment, "text"), "", item_text(comment, "comment_url")});
}

std::string build_reply_details(const Record& reply) {
  // normalize_reply stores no reply count, so a replies line here would show 0 for every reply.
  return join_trimmed(
      {labelled_line("comments_detail_author", item_text(reply, "author")),
       labelled_line("comments_detail_published", item_text(reply, "published")),
       labelled_line("comments_detail_updated", item_text(reply, "updated")),
       labelled_line("comments_detail_likes", std::to_string(item_count(reply, "like_count"))), "",
       item_text(reply, "text"), "", item_text(reply, "comment_url")});
}

}  // namespace vt::ui
