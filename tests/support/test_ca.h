// SPDX-License-Identifier: MIT
// A certificate authority made while the tests run (never committed): its certificate, and a
// server certificate for 127.0.0.1 and localhost that it signed, as PEM files in a temporary
// folder. HTTPS fakes serve the server certificate; our HTTP client trusts the CA only when a
// test hands it over (HttpClientOptions::extra_ca_file or VELLUMTIDE_TEST_CA_FILE).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_env.h"

namespace vt::test {

class TestCa {
 public:
  /// Makes a new CA named `name` and its server certificate.
  explicit TestCa(const std::string& name = "Vellumtide Test CA");

  /// The process's shared test CA, made on first use.
  [[nodiscard]] static const TestCa& shared();

  [[nodiscard]] std::filesystem::path ca_file() const { return dir_->path() / "ca.pem"; }
  [[nodiscard]] std::filesystem::path server_cert_file() const { return dir_->path() / "server.pem"; }
  [[nodiscard]] std::filesystem::path server_key_file() const { return dir_->path() / "server.key"; }

 private:
  std::shared_ptr<TempDir> dir_;
};

}  // namespace vt::test
