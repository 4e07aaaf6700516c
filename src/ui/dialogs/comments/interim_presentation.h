// SPDX-License-Identifier: MIT
// Interim: removed when the comment presentation and lists land on this branch.
#pragma once

#include <string>

#include "base/json.h"
#include "utils/gui/clipboard.h"
#include "utils/youtube_errors.h"
#include "translations.h"

namespace vt::ui::interim {

// Turns threads and replies as the Data API gives them into flat records with the same keys, apart
// from the reply count that only a thread has. The other functions judge the result of a post,
// word its failure, give the text of a details view and copy text with a spoken confirmation.
inline Record normalize_comment(const Record& thread, const std::string& video_id) {
  const Record& top = get_object(get_object(thread, "snippet"), "topLevelComment");
  const Record& snippet = get_object(top, "snippet");
  std::string id = get_string(top, "id");
  // The link below is built from the same id, so the fallback has to come first.
  if (id.empty()) id = get_string(thread, "id");
  return Record{{"id", id},
                {"author", get_string(snippet, "authorDisplayName")},
                {"author_channel", get_string(snippet, "authorChannelUrl")},
                {"text", get_string(snippet, "textDisplay")},
                {"published", ""},
                {"updated", ""},
                {"like_count", get_int(snippet, "likeCount")},
                {"reply_count", get_int(get_object(thread, "snippet"), "totalReplyCount")},
                {"comment_url", "https://www.youtube.com/watch?v=" + video_id + "&lc=" + id}};
}

// A reply without an id cannot be linked to directly, so its "comment_url" becomes `fallback`; its
// "id" stays empty.
inline Record normalize_reply(const Record& reply, const std::string& video_id, const std::string& fallback) {
  const Record& snippet = get_object(reply, "snippet");
  const std::string id = get_string(reply, "id");
  return Record{{"id", id},
                {"author", get_string(snippet, "authorDisplayName")},
                {"author_channel", get_string(snippet, "authorChannelUrl")},
                {"text", get_string(snippet, "textDisplay")},
                {"published", ""},
                {"updated", ""},
                {"like_count", get_int(snippet, "likeCount")},
                {"comment_url", id.empty() ? fallback : "https://www.youtube.com/watch?v=" + video_id + "&lc=" + id}};
}

inline bool post_result_ok(const std::optional<Record>& result) {
  if (!result || !result->is_object()) return false;
  // Only an explicit false fails here; a missing "ok" passes. So a result with just a "snippet" is
  // a success, and one with neither key is not.
  if (const Record* ok = find_value(*result, "ok"); ok && ok->is_boolean() && !ok->get<bool>()) return false;
  return is_set(*result, "snippet");
}

inline std::string post_error_message(const std::optional<Record>& result) {
  if (!result || !result->is_object()) return comment_post_error_message("", nullptr);
  const Record* status = find_value(*result, "status");
  // A result without a "status" passes a null record, as a missing result does above.
  return comment_post_error_message(get_string(*result, "reason"), status ? *status : Record());
}

inline std::string build_comment_details(const Record& comment) { return get_string(comment, "text"); }
inline std::string build_reply_details(const Record& reply) { return get_string(reply, "text"); }

template <class Speak>
bool copy_text(const std::string& text, const std::string& spoken_label, const Speak& speak) {
  // False covers both an empty text and a clipboard that refused; nothing is spoken in either
  // case.
  if (text.empty() || !copy_text_to_clipboard(text)) return false;
  speak(_("copied", {{"item", spoken_label}}));
  return true;
}

}  // namespace vt::ui::interim
