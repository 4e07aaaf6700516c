// SPDX-License-Identifier: MIT
// A signed-in Data API service aimed at a loopback fake over HTTPS (the test CA trusted), as
// the benchmarks that time a request need it: a token good for an hour, so nothing refreshes.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "support/test_ca.h"

namespace vt::bench {

inline std::shared_ptr<services::YoutubeApiService> signed_in_api(const std::string& base_url,
                                                                  const test::TestCa& ca) {
  security::CredentialsFields fields;
  fields.token = "ya29.bench";
  fields.refresh_token = "1//bench";
  fields.token_uri = "https://127.0.0.1:1/token";
  fields.client_id = "bench.apps.googleusercontent.com";
  fields.client_secret = "bench";
  fields.expiry = security::utc_now() + std::chrono::hours(1);
  services::ApiSettings settings;
  settings.base_url = base_url;
  settings.http.extra_ca_file = ca.ca_file().string();
  return std::make_shared<services::YoutubeApiService>(std::make_shared<security::OAuthCredentials>(fields),
                                                       settings);
}

}  // namespace vt::bench
