// SPDX-License-Identifier: MIT
#include "persistence/text_services.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

#include "translations.h"

namespace vt::persistence {

namespace {

void append_utf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

/// Numeric references and the few named ones that titles carry; the full HTML5 table belongs to
/// the core's text cleaning, which replaces this at start-up.
std::string decode_basic_references(const std::string& text) {
  static const std::map<std::string_view, std::string_view> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (semi != std::string::npos && semi - i <= 10) {
      const std::string_view ref(text.data() + i + 1, semi - i - 1);
      if (!ref.empty() && ref[0] == '#') {
        const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
        const std::string digits(ref.substr(hex ? 2 : 1));
        if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
          append_utf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
          i = semi + 1;
          continue;
        }
      } else if (auto it = named.find(ref); it != named.end()) {
        out += it->second;
        i = semi + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

bool valid_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<std::string> default_extract_video_id(const std::string& raw) {
  std::string text = raw;
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto host_start = text.find("://") + 3;
  const auto path_start = text.find_first_of("/?#", host_start);
  std::string host = text.substr(host_start, path_start == std::string::npos ? std::string::npos : path_start - host_start);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string rest = path_start == std::string::npos ? "" : text.substr(path_start);
  auto take_id = [](const std::string& s, std::size_t from) -> std::optional<std::string> {
    std::size_t end = from;
    while (end < s.size() && valid_id_char(s[end])) ++end;
    if (end == from) return std::nullopt;
    return s.substr(from, end - from);
  };
  if (host == "youtu.be" || host == "www.youtu.be") return rest.size() > 1 ? take_id(rest, 1) : std::nullopt;
  static const char* const hosts[] = {"youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com",
                                      "youtube-nocookie.com", "www.youtube-nocookie.com"};
  bool known = false;
  for (const char* h : hosts) known = known || host == h;
  if (!known) return std::nullopt;
  for (const char* prefix : {"/shorts/", "/embed/", "/live/", "/v/"}) {
    if (rest.rfind(prefix, 0) == 0) return take_id(rest, std::string_view(prefix).size());
  }
  const auto query = rest.find('?');
  if (query != std::string::npos) {
    for (std::size_t at = query; at != std::string::npos; at = rest.find('&', at + 1)) {
      if (rest.compare(at + 1, 2, "v=") == 0) return take_id(rest, at + 3);
    }
  }
  return std::nullopt;
}

Record default_clean_media_item_text(const Record& item) {
  Record out = item;
  if (!out.is_object()) return out;
  for (const char* key : {"title", "channel", "description"}) {
    if (auto it = out.find(key); it != out.end() && it->is_string()) *it = decode_basic_references(it->get<std::string>());
  }
  return out;
}

std::string default_clean(const Record& value, const std::string& fallback) {
  if (value.is_null()) return fallback;
  return decode_basic_references(to_text(value));
}

std::mutex services_mutex;
std::shared_ptr<const TextServices> services_ptr = std::make_shared<const TextServices>(
    TextServices{default_clean, default_extract_video_id, default_clean_media_item_text});

std::shared_ptr<const TextServices> current() {
  std::lock_guard lock(services_mutex);
  return services_ptr;
}

}  // namespace

void install_text_services(const TextServices& services) {
  std::lock_guard lock(services_mutex);
  TextServices next = *services_ptr;
  if (services.clean_display_text) next.clean_display_text = services.clean_display_text;
  if (services.extract_video_id) next.extract_video_id = services.extract_video_id;
  if (services.clean_media_item_text) next.clean_media_item_text = services.clean_media_item_text;
  services_ptr = std::make_shared<const TextServices>(std::move(next));
}

std::string clean_display_text(const Record& value, const std::string& fallback) {
  return current()->clean_display_text(value, fallback);
}
std::string translate(std::string_view key, const std::map<std::string, std::string>& values) {
  FormatArgs args;
  for (const auto& [name, value] : values) args.push_back(FormatArg{name, FormatValue(value)});
  return _(key, args);
}
std::optional<std::string> extract_video_id(const std::string& text) { return current()->extract_video_id(text); }
Record clean_media_item_text(const Record& item) { return current()->clean_media_item_text(item); }

}  // namespace vt::persistence
