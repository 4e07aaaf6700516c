// SPDX-License-Identifier: MIT
// Where an interactive sign-in takes its OAuth client configuration from. A user who registered
// a desktop OAuth client of their own saves its downloaded "client_secret.json" in the settings
// folder; when that file is there it is used, otherwise the configuration comes from the maker's
// server. The file holds a client secret, so it is read only as a private file of the user's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace vt::services {

/// The file's name in the settings folder.
inline constexpr const char* CLIENT_SECRET_FILE_NAME = "client_secret.json";
/// Far more than any client configuration holds.
inline constexpr std::size_t MAX_CLIENT_SECRET_FILE_BYTES = 64 * 1024;

/// "client_secret.json" in the settings folder (the folder of the settings store).
[[nodiscard]] std::filesystem::path default_client_secret_file();

/// The local file cannot be used: unreadable, not the user's own, not JSON, or no usable
/// "installed" (or "web") section.
class ClientConfigFileError : public Error {
 public:
  explicit ClientConfigFileError(const std::string& message) : Error(ErrorKind::InvalidValue, message) {}
};

/// True when anything is at `file` (a link included): the user meant to use a local file.
[[nodiscard]] bool client_config_file_present(const std::filesystem::path& file);

/// The configuration in `file`, read by the private-file rules and checked as the server's would
/// be (a section whose addresses are https on `trusted_hosts`). Throws ClientConfigFileError.
[[nodiscard]] Record read_client_config_file(const std::filesystem::path& file,
                                             const std::vector<std::string>& trusted_hosts);

enum class ClientConfigSource {
  LocalFile,  ///< the user's client_secret.json
  Server,     ///< the maker's server
};

/// What the Settings page says about sign-in's OAuth client.
struct ClientConfigStatus {
  ClientConfigSource source = ClientConfigSource::Server;
  /// Where the local file is (or would be).
  std::filesystem::path file;
  /// False when the source is known not to work: a local file that cannot be used, or a server
  /// whose configuration could not be had at the last sign-in.
  bool usable = true;
};

}  // namespace vt::services
