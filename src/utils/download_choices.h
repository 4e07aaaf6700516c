// SPDX-License-Identifier: MIT
// The Settings page's download choices, position by position, shared by the page that shows
// them and the settings controller that stores them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vt::settings {

/// The download quality choice: none (best), then the height limits. "DownloadQuality" stores
/// the height, 0 for none.
inline constexpr std::array<std::optional<int>, 5> DOWNLOAD_QUALITIES = {std::nullopt, 1080, 720, 480, 360};
/// The audio format choice ("DownloadAudioFormat").
inline constexpr std::array<std::string_view, 4> AUDIO_FORMATS = {"mp3", "m4a", "opus", "wav"};

}  // namespace vt::settings
