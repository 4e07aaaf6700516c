// SPDX-License-Identifier: MIT
#include "services/sign_in/oauth_client_source.h"

#include <sys/stat.h>

#include "platform/private_folder.h"
#include "platform/registry_store.h"
#include "services/sign_in/oauth_installed_flow.h"

namespace vt::services {

// Locates the user's own client configuration and reads it through three checks: the private-file
// read, the JSON parse and the client rules, each failing as ClientConfigFileError.
std::filesystem::path default_client_secret_file() {
  return platform::RegistryStore::default_folder() / CLIENT_SECRET_FILE_NAME;
}

// lstat does not follow links, so a dangling link still counts as present.
bool client_config_file_present(const std::filesystem::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0;
}

Record read_client_config_file(const std::filesystem::path& file,
                               const std::vector<std::string>& trusted_hosts) {
  ReadError error;
  const auto text = platform::read_private_file(file, MAX_CLIENT_SECRET_FILE_BYTES, error);
  if (!text) throw ClientConfigFileError(error.message);
  Record config;
  try {
    config = parse_json_document<Record>(*text);
  } catch (const Error& e) {
    throw ClientConfigFileError(file.string() + ": not JSON: " + e.what());
  }
  // The parsed result is dropped: this call is made for its exceptions, and the caller gets the
  // unparsed record.
  try {
    (void)parse_client_config(config, trusted_hosts);
  } catch (const Error& e) {
    throw ClientConfigFileError(file.string() + ": " + e.what());
  }
  return config;
}

}  // namespace vt::services
