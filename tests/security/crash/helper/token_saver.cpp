// SPDX-License-Identifier: MIT
// Saves one token: token_saver <token file> <key file> <access token> [<step to die at>].
// With a step, the process kills itself with SIGKILL just before that step of the write.
#include <csignal>
#include <cstdio>
#include <string>

#include "security/token_store.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string die_at = argc > 4 ? argv[4] : "";
  vt::security::EncryptedCredentialStore::Options options;
  options.sealer = std::make_shared<vt::security::TokenSealer>(vt::platform::DataProtection(argv[2]), [] {
    return vt::security::MachineFacts{"crash-test", "", "x86_64", "1"};
  });
  options.token_uri = "https://oauth.fake/token";
  options.fault_hook = [&die_at](vt::platform::WriteStep step) {
    if ((die_at == "rename" && step == vt::platform::WriteStep::Rename) ||
        (die_at == "sync-folder" && step == vt::platform::WriteStep::SyncFolder)) {
      std::raise(SIGKILL);
    }
    return true;
  };
  vt::security::EncryptedCredentialStore store(argv[1], std::string(argv[1]) + ".legacy", {"scope"}, options);
  vt::security::CredentialsFields fields;
  fields.token = argv[3];
  fields.refresh_token = "refresh";
  fields.client_id = "client";
  fields.client_secret = "secret";
  return store.save(std::make_shared<vt::security::OAuthCredentials>(fields)) ? 0 : 1;
}
