// SPDX-License-Identifier: MIT
#include "support/fake_release_site.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <thread>

namespace vt::test {

FakeReleaseSite::FakeReleaseSite(const TestCa& ca) : http_(HttpFake::https(ca)) {
  http_->server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    bool found = false;
    {
      std::lock_guard lock(mutex_);
      ++hits_[request.path];
      if (const auto it = answers_.find(request.path); it != answers_.end()) {
        answer = it->second;
        found = true;
      }
    }
    if (!found) {
      response.status = 404;
      response.set_content("Not Found", "text/plain");
      return;
    }
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    if (answer.endless) {
      auto body =
          std::make_shared<std::string>(answer.body.empty() ? std::string(1 << 20, 'e') : answer.body);
      response.set_chunked_content_provider(answer.content_type, [body](size_t, httplib::DataSink& sink) {
        return sink.write(body->data(), body->size());
      });
    } else if (answer.without_content_length) {
      auto body = std::make_shared<std::string>(answer.body);
      response.set_chunked_content_provider(
          answer.content_type, [body](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
              const size_t take = std::min<size_t>(5000, body->size() - offset);
              sink.write(body->data() + offset, take);
            } else {
              sink.done();
            }
            return true;
          });
    } else if (!answer.content_length_override.empty()) {
      response.set_header("Content-Length", answer.content_length_override);
      response.body = answer.body;
      response.set_header("Content-Type", answer.content_type);
    } else {
      response.set_content(answer.body, answer.content_type);
    }
  });
  http_->start();
}

FakeReleaseSite::~FakeReleaseSite() { http_->stop(); }

void FakeReleaseSite::set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void FakeReleaseSite::serve(const std::string& path, std::string body, std::string content_type) {
  Answer answer;
  answer.body = std::move(body);
  answer.content_type = std::move(content_type);
  set(path, std::move(answer));
}

void FakeReleaseSite::fail(const std::string& path, int status) {
  Answer answer;
  answer.status = status;
  answer.body = "error " + std::to_string(status);
  answer.content_type = "text/plain";
  set(path, std::move(answer));
}

void FakeReleaseSite::redirect(const std::string& path, std::string location) {
  Answer answer;
  answer.status = 302;
  answer.location = std::move(location);
  set(path, std::move(answer));
}

void FakeReleaseSite::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  answers_.erase(path);
}

int FakeReleaseSite::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void FakeReleaseSite::publish_github_release(const std::string& repository, const std::string& tag,
                                             const std::string& asset_name, const std::string& asset,
                                             bool with_checksums) {
  const std::string tagged = "/" + repository + "/releases/download/" + tag + "/";
  const std::string latest = "/" + repository + "/releases/latest/download/";
  nlohmann::json release = {
      {"tag_name", tag},
      {"assets", nlohmann::json::array(
                     {{{"name", "yt-dlp.exe"}, {"browser_download_url", base_url() + tagged + "yt-dlp.exe"}},
                      {{"name", asset_name}, {"browser_download_url", base_url() + tagged + asset_name}}})}};
  serve("/repos/" + repository + "/releases/latest", release.dump(), "application/json");
  serve(tagged + asset_name, asset);
  serve(latest + asset_name, asset);
  if (with_checksums) {
    const std::string sums =
        sha256_hex("other") + "  yt-dlp.exe\n" + sha256_hex(asset) + "  " + asset_name + "\n";
    serve(tagged + "SHA2-256SUMS", sums, "text/plain");
    serve(latest + "SHA2-256SUMS", sums, "text/plain");
  } else {
    remove(tagged + "SHA2-256SUMS");
    remove(latest + "SHA2-256SUMS");
  }
}

void FakeReleaseSite::publish_deno_release(const std::string& version, const std::string& archive_name,
                                           const std::string& archive, bool with_checksum) {
  serve("/release-latest.txt", version + "\n", "text/plain");
  const std::string path = "/release/" + version + "/" + archive_name;
  serve(path, archive, "application/zip");
  if (with_checksum) {
    serve(path + ".sha256sum", sha256_hex(archive) + "  " + archive_name + "\n", "text/plain");
  } else {
    remove(path + ".sha256sum");
  }
}

std::string FakeReleaseSite::sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace vt::test
