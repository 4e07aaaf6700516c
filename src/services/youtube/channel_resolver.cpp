// SPDX-License-Identifier: MIT
#include "services/youtube/channel_resolver.h"

#include <array>
#include <exception>
#include <utility>

#include "base/stdout_lines.h"
#include "base/utf8.h"
#include "core/config.h"
#include "utils/media_navigation.h"

namespace vt::services {

namespace {

struct Lookup {
  std::string_view name;
  ApiReadRequest (*build)(const std::string& handle);
};

constexpr std::array<Lookup, 3> LOOKUPS{{
    {"handle",
     [](const std::string& handle) {
       return ApiReadRequest{"channels", {{"part", "id"}, {"forHandle", handle}, {"maxResults", "1"}}};
     }},
    {"username",
     [](const std::string& handle) {
       return ApiReadRequest{"channels", {{"part", "id"}, {"forUsername", handle}, {"maxResults", "1"}}};
     }},
    {"search",
     [](const std::string& handle) {
       return ApiReadRequest{"search",
                             {{"part", "snippet"}, {"q", handle}, {"type", "channel"}, {"maxResults", "1"}}};
     }},
}};

// Lookups by their place in LOOKUPS. A /user/ link names the legacy user name that forUsername
// looks up, while a handle of the same text may belong to another channel: it asks forUsername
// first. Every other name asks for the handle first.
constexpr std::array<std::size_t, 3> HANDLE_FIRST{0, 1, 2};
constexpr std::array<std::size_t, 3> USER_NAME_FIRST{1, 0, 2};

}  // namespace

YouTubeChannelResolver::YouTubeChannelResolver(std::shared_ptr<const ApiReadService> youtube_service)
    : youtube_service_(std::move(youtube_service)) {}

void YouTubeChannelResolver::set_youtube_service(std::shared_ptr<const ApiReadService> service) {
  youtube_service_.set(std::move(service));
}

bool YouTubeChannelResolver::is_channel_id(std::string_view value) {
  const std::string_view text = utf8::strip(value);
  return text.size() >= 10 && text.substr(0, 2) == "UC";
}

std::optional<std::string> YouTubeChannelResolver::resolve(std::string_view reference) const {
  const std::string text(utf8::strip(reference));
  if (text.empty()) return std::nullopt;
  // An id that fails the alphabet is no id for a request: it is not found, not looked up.
  if (is_channel_id(text)) return is_api_channel_id(text) ? std::optional(text) : std::nullopt;

  const bool link = is_youtube_url(text);
  const YoutubeLinkIds ids = link ? extract_youtube_ids(text) : YoutubeLinkIds{};
  if (ids.channel_id && is_channel_id(*ids.channel_id)) {
    return is_api_channel_id(*ids.channel_id) ? ids.channel_id : std::nullopt;
  }

  std::string handle;
  if (ids.channel_handle && !ids.channel_handle->empty()) {
    handle = *ids.channel_handle;
  } else if (text.front() == '@') {
    handle = text;
  }
  handle = std::string(utf8::strip(handle));
  const std::size_t first = handle.find_first_not_of('@');
  handle = first == std::string::npos ? std::string() : handle.substr(first);
  if (handle.empty() || !youtube_service_.get()) return std::nullopt;

  const bool user_name = link && youtube_channel_reference_form(text) == ChannelReferenceForm::user_name;
  for (const std::size_t index : user_name ? USER_NAME_FIRST : HANDLE_FIRST) {
    const Lookup& lookup = LOOKUPS[index];
    try {
      const Record response = read_api(youtube_service_.get(), lookup.build(handle));
      if (auto found = channel_id_from_response(response)) return found;
    } catch (const std::exception& error) {
      if (config::DEBUG_SEARCHER) {
        print_line("Could not resolve channel ", lookup.name, " '", handle, "': ", error.what());
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> YouTubeChannelResolver::channel_id_from_response(const Record& response) {
  const Record* items = find_value(response, "items");
  if (!items || !items->is_array()) return std::nullopt;
  for (const Record& item : *items) {
    std::string item_id;
    if (const Record* id = find_value(item, "id")) {
      item_id =
          id->is_object() ? text_value(*id, "channelId") : (id->is_string() ? id->get<std::string>() : "");
    }
    std::string candidate = text_value(object_of(item, "snippet"), "channelId");
    if (candidate.empty()) candidate = item_id;
    if (is_channel_id(candidate) && is_api_channel_id(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vt::services
