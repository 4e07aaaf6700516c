// SPDX-License-Identifier: MIT
// The name of a language as a reader says it: a track or a file labelled "eng", "en" or "pt-BR"
// is read as "English" or "Portuguese (Brazil)", in the program's interface language, from the
// locale data of the system's ICU. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// The name of the language `code` (an ISO 639 code of two or three letters, or a language tag
/// such as "pt-BR", "pt_BR" or "zh-Hans") in the language `display_language` ("en", "fr" ...). The
/// "-orig" yt-dlp puts after a video's own language is left out. `code` as given, trimmed, when
/// no language of that code is known; empty for an empty code.
[[nodiscard]] std::string language_display_name(std::string_view code, std::string_view display_language);

}  // namespace vt
