// SPDX-License-Identifier: MIT
#include "ui/lists/media_list_texts.h"

#include "translations.h"
#include "utils/text_utils.h"

namespace vt::ui {

namespace {

/// `clean_display_text` of the value under `key`, "not_applicable" for an absent or null one.
std::string cleaned(const Record& item, const char* key) {
  const Record* value = find_value(item, key);
  if (value == nullptr || value->is_null()) return _("not_applicable");
  return clean_display_string(*value, _("not_applicable"));
}

/// The value under `key` as stored (not cleaned); "not_applicable" when absent or null.
std::string stored(const Record& item, const char* key) {
  const Record* value = find_value(item, key);
  if (value == nullptr || value->is_null()) return _("not_applicable");
  return value->is_string() ? value->get<std::string>() : to_text(*value);
}

/// The first of `keys` the record holds, as stored; empty when it holds none.
std::string first_stored(const Record& item, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (find_value(item, key) != nullptr) return stored(item, key);
  }
  return {};
}

}  // namespace

std::array<ColumnHeader, MEDIA_LIST_COLUMN_COUNT> base_columns() {
  return {{{_("list_title"), false, 300},
           {_("list_channel"), false, 150},
           {_("list_duration"), true, 80},
           {_("list_info1"), true, 110},
           {_("list_info2"), false, 110},
           {_("list_hidden_id"), false, 0}}};
}

std::array<ColumnHeader, 4> header_set_columns(HeaderSet set) {
  switch (set) {
    case HeaderSet::channel:
      return {{{_("list_subscribers_column"), false, 150}, {"", true, 0}, {"", true, 0}, {"", false, 0}}};
    case HeaderSet::playlist:
      return {{{_("list_channel"), false, std::nullopt},
               {"", true, 0},
               {_("list_video_count_column"), true, 110},
               {_("list_published_column"), false, 110}}};
    case HeaderSet::video:
      break;
  }
  return {{{_("list_channel"), false, std::nullopt},
           {_("list_duration"), true, 80},
           {_("list_views_column"), true, 110},
           {_("list_published_column"), false, 110}}};
}

HeaderSet header_set_for_type(std::string_view item_type) {
  if (item_type == "channel") return HeaderSet::channel;
  if (item_type == "playlist") return HeaderSet::playlist;
  return HeaderSet::video;
}

void HeaderSetScan::add(const Record& item) {
  if (!first_type_) {
    first_type_ = media_item_type(item);
    return;
  }
  if (mixed_) return;
  const Record* type = find_value(item, "type");
  const bool same = type == nullptr     ? *first_type_ == "video"
                    : type->is_string() ? type->get_ref<const std::string&>() == *first_type_
                                        : to_text(*type) == *first_type_;
  mixed_ = !same;
}

std::optional<HeaderSet> HeaderSetScan::result() const {
  if (!first_type_) return std::nullopt;
  return mixed_ ? HeaderSet::video : header_set_for_type(*first_type_);
}

std::string media_item_type(const Record& item) {
  const Record* type = find_value(item, "type");
  if (type == nullptr) return "video";
  return type->is_string() ? type->get<std::string>() : to_text(*type);
}

std::string base_cell_text(const Record& item, int column) {
  switch (column) {
    case 0:
      return cleaned(item, "title");
    case 1:
      return cleaned(item, "channel");
    case 2:
      return stored(item, "duration");
    case 3:
      return first_stored(item, {"view_count_formatted", "added_at_display", "played_at_display"});
    case 4:
      return first_stored(item, {"publish_time_formatted", "last_pos_display"});
    case 5:
      return stored(item, "id");
    default:
      return {};
  }
}

std::string result_cell_text(const Record& item, int column) {
  if (column < 0 || column >= MEDIA_LIST_COLUMN_COUNT) return {};
  if (column == 0) return cleaned(item, "title");
  if (column == 5) return stored(item, "id");
  const HeaderSet kind = header_set_for_type(media_item_type(item));
  if (kind == HeaderSet::channel)
    return column == 1 ? stored(item, "subscriber_count_formatted") : std::string();
  switch (column) {
    case 1:
      return cleaned(item, "channel");
    case 2:
      return kind == HeaderSet::playlist ? std::string() : stored(item, "duration");
    case 3:
      return stored(item, kind == HeaderSet::playlist ? "item_count_formatted" : "view_count_formatted");
    default:
      return stored(item, "publish_time_formatted");
  }
}

bool is_near_list_end(long row, long count) { return count > 0 && row >= count - 2; }

}  // namespace vt::ui
