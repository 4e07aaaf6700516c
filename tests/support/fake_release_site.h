// SPDX-License-Identifier: MIT
// A loopback "release site" over HTTPS (test CA): GitHub-style release JSON, release assets,
// "latest" download addresses, checksum files, and Deno's release text and archives. It is a
// table of paths: tests publish releases or set single answers (a status, a redirect, a delay,
// a body without Content-Length) and count the requests each path received.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/http_fake.h"
#include "support/test_ca.h"

namespace vt::test {

class FakeReleaseSite {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";
    std::string location;                 ///< a redirect's target
    bool without_content_length = false;  ///< sent in chunks, with no size announced
    std::string content_length_override;  ///< a raw Content-Length value to send instead
    std::chrono::milliseconds delay{0};   ///< waited before answering
    bool endless = false;                 ///< `body` repeated without end, in chunks, no size announced
  };

  explicit FakeReleaseSite(const TestCa& ca = TestCa::shared());
  ~FakeReleaseSite();
  FakeReleaseSite(const FakeReleaseSite&) = delete;
  FakeReleaseSite& operator=(const FakeReleaseSite&) = delete;

  /// "https://127.0.0.1:<port>".
  [[nodiscard]] std::string base_url() const { return http_->base_url(); }
  [[nodiscard]] HttpFake& http() { return *http_; }

  void set(const std::string& path, Answer answer);
  void serve(const std::string& path, std::string body,
             std::string content_type = "application/octet-stream");
  void fail(const std::string& path, int status);
  void redirect(const std::string& path, std::string location);
  void remove(const std::string& path);
  /// How many requests reached `path`.
  [[nodiscard]] int hits(const std::string& path) const;

  /// Publishes a release of `repository` ("yt-dlp/yt-dlp") tagged `tag`: the latest-release
  /// JSON naming `asset_name`, the asset, its "SHA2-256SUMS" file (unless `with_checksums` is
  /// false) and the direct "latest/download" addresses of both.
  void publish_github_release(const std::string& repository, const std::string& tag,
                              const std::string& asset_name, const std::string& asset,
                              bool with_checksums = true);
  /// Publishes Deno `version` ("v2.1.4"): "/release-latest.txt", the archive under
  /// "/release/<version>/<archive_name>" and its "<archive_name>.sha256sum" file.
  void publish_deno_release(const std::string& version, const std::string& archive_name,
                            const std::string& archive, bool with_checksum = true);

  /// The program's own release: where the manifest and the archives are published.
  static constexpr const char* APP_MANIFEST_PATH = "/vellumtide/info.json";
  static constexpr const char* APP_DOWNLOAD_PATH = "/vellumtide/download/";
  /// Publishes the program's release `version`: the manifest at APP_MANIFEST_PATH naming the
  /// archive at APP_DOWNLOAD_PATH + `file_name`, its SHA-256 and `notes`, with `extra` keys
  /// set over those. Returns the manifest.
  Record publish_app_release(const std::string& version, const std::string& file_name,
                             const std::string& archive, const std::string& notes = {},
                             const Record& extra = Record::object());

  /// One member of a release archive. Type '0' is a file, '5' a folder, '2' a symbolic link
  /// (`link` its target), '1' a hard link, '3' a character device; `raw_name` is written as
  /// given, so a hostile name can be made.
  struct TarMember {
    std::string raw_name;
    std::string content;
    char type = '0';
    unsigned mode = 0644;
    std::string link;
  };
  /// A gzip-compressed ustar archive of `members`, with its two end blocks.
  [[nodiscard]] static std::string make_tar_gz(const std::vector<TarMember>& members);

  [[nodiscard]] static std::string sha256_hex(const std::string& data);

 private:
  std::unique_ptr<HttpFake> http_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
};

}  // namespace vt::test
