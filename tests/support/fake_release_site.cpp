// SPDX-License-Identifier: MIT
#include "support/fake_release_site.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace vt::test {

// Answers each GET from a table of paths that the test fills, with 404 for paths not in it, and
// counts the hits per path. The publish methods build whole releases on top of that table: they
// compose the metadata, the files and the checksum texts, and store each through serve, so links
// and digests agree with the bytes served. make_tar_gz and sha256_hex produce the archives and
// digests. mutex_ guards the table and the counts, which server threads and the test share, so
// answers can be changed while the server runs.
FakeReleaseSite::FakeReleaseSite(const TestCa& ca) : http_(HttpFake::https(ca)) {
  http_->server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Answer answer;
    bool found = false;
    {
      // The answer is copied out under the lock, so the delay and the sending below hold up
      // neither other requests nor a test calling set().
      std::lock_guard lock(mutex_);
      // Counted before the lookup, so requests that end in a 404 are included in hits().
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
    // The body modes are tried in order: endless wins over without_content_length, which wins over
    // content_length_override.
    if (answer.endless) {
      // The provider runs after this handler has returned and its local `answer` is gone, so the
      // lambda shares ownership of the bytes. An empty body is replaced by 1 MiB of filler, since
      // an endless stream needs something to repeat.
      auto body =
          std::make_shared<std::string>(answer.body.empty() ? std::string(1 << 20, 'e') : answer.body);
      response.set_chunked_content_provider(answer.content_type, [body](size_t, httplib::DataSink& sink) {
        // sink.done() is never called, so the stream ends only when a write fails, for instance
        // once the client has hung up.
        return sink.write(body->data(), body->size());
      });
    } else if (answer.without_content_length) {
      auto body = std::make_shared<std::string>(answer.body);
      response.set_chunked_content_provider(
          answer.content_type, [body](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
              // Pieces of at most 5000 bytes: a body of 12000 goes out as 5000, 5000 and 2000, and
              // the call at offset 12000 finishes the stream.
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
  // Replaces the whole answer for the path, so nothing from an earlier one, such as a delay,
  // carries over.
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
  // The path answers 404 from now on; its hit count is kept.
  std::lock_guard lock(mutex_);
  answers_.erase(path);
}

int FakeReleaseSite::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // Uses find rather than operator[], which would insert an entry and cannot be used in a const
  // method.
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void FakeReleaseSite::publish_github_release(const std::string& repository, const std::string& tag,
                                             const std::string& asset_name, const std::string& asset,
                                             bool with_checksums) {
  // The same asset is served under a tagged and a "latest" path. For repository "a/b" and tag
  // "1.0" these are "/a/b/releases/download/1.0/" and "/a/b/releases/latest/download/".
  const std::string tagged = "/" + repository + "/releases/download/" + tag + "/";
  const std::string latest = "/" + repository + "/releases/latest/download/";
  // The release lists "yt-dlp.exe" beside the asset, but no file is served for it here, so its
  // link gives 404 unless the asset has that name or the test serves one.
  nlohmann::json release = {
      {"tag_name", tag},
      {"assets", nlohmann::json::array(
                     {{{"name", "yt-dlp.exe"}, {"browser_download_url", base_url() + tagged + "yt-dlp.exe"}},
                      {{"name", asset_name}, {"browser_download_url", base_url() + tagged + asset_name}}})}};
  serve("/repos/" + repository + "/releases/latest", release.dump(), "application/json");
  serve(tagged + asset_name, asset);
  serve(latest + asset_name, asset);
  if (with_checksums) {
    // The first line carries another file's digest, so a reader has to pick the line by file name
    // rather than take the first one.
    const std::string sums =
        sha256_hex("other") + "  yt-dlp.exe\n" + sha256_hex(asset) + "  " + asset_name + "\n";
    serve(tagged + "SHA2-256SUMS", sums, "text/plain");
    serve(latest + "SHA2-256SUMS", sums, "text/plain");
  } else {
    // Removes the checksums an earlier publish of the same tag may have left; otherwise a release
    // meant to have none would still offer them.
    remove(tagged + "SHA2-256SUMS");
    remove(latest + "SHA2-256SUMS");
  }
}

void FakeReleaseSite::publish_deno_release(const std::string& version, const std::string& archive_name,
                                           const std::string& archive, bool with_checksum) {
  serve("/release-latest.txt", version + "\n", "text/plain");
  // The version appears in the path exactly as in the text file above, but without its line break,
  // so a client has to trim what it reads.
  const std::string path = "/release/" + version + "/" + archive_name;
  serve(path, archive, "application/zip");
  if (with_checksum) {
    serve(path + ".sha256sum", sha256_hex(archive) + "  " + archive_name + "\n", "text/plain");
  } else {
    // As with the other release kind, a checksum left by an earlier publish must not remain.
    remove(path + ".sha256sum");
  }
}

Record FakeReleaseSite::publish_app_release(const std::string& version, const std::string& file_name,
                                            const std::string& archive, const std::string& notes,
                                            const Record& extra) {
  const std::string path = std::string(APP_DOWNLOAD_PATH) + file_name;
  serve(path, archive, "application/gzip");
  Record manifest = Record::object();
  manifest["version"] = version;
  manifest["installer_url"] = base_url() + path;
  manifest["installer_sha256"] = sha256_hex(archive);
  manifest["release_notes"] = notes;
  manifest["file_name"] = file_name;
  // Merged last, so `extra` can override a computed field, for example giving an installer_sha256
  // that doesn't match the archive. The served manifest and the returned one both include it.
  for (const auto& [key, value] : extra.items()) manifest[key] = value;
  serve(APP_MANIFEST_PATH, manifest.dump(), "application/json");
  return manifest;
}

std::string FakeReleaseSite::make_tar_gz(const std::vector<TarMember>& members) {
  std::string tar;
  const auto octal = [](char* field, std::size_t width, unsigned long long value) {
    // Writes width - 1 zero-padded octal digits and a terminating NUL: mode 0644 in a field of 8
    // becomes "0000644".
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
  };
  for (const TarMember& member : members) {
    // Starts all zero, which pads short names and leaves unused fields empty. Names and links over
    // 100 bytes are cut, as no long-name extension is written.
    char header[512] = {};
    std::memcpy(header, member.raw_name.data(), std::min<std::size_t>(member.raw_name.size(), 100));
    octal(header + 100, 8, member.mode);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    // Only regular files (type '0') have data. For other types the size must be 0, since no
    // content blocks follow and a reader would otherwise take the next header for data.
    octal(header + 124, 12, member.type == '0' ? member.content.size() : 0);
    octal(header + 136, 12, 1700000000);
    // The checksum is defined with its own field counted as eight spaces, so they must be in place
    // before the sum and the real value written after it.
    std::memset(header + 148, ' ', 8);
    header[156] = member.type;
    std::memcpy(header + 157, member.link.data(), std::min<std::size_t>(member.link.size(), 100));
    // Six bytes take in the terminating NUL that belongs to the magic; the version after it has
    // none.
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned long sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    // Six digits are enough, since 512 bytes of 255 sum to 130560, or 377000 in octal. The NUL
    // lands at 154 and the space follows at 155.
    std::snprintf(header + 148, 8, "%06lo", sum);
    header[155] = ' ';
    tar.append(header, sizeof header);
    if (member.type == '0') {
      tar += member.content;
      // Fills up to a 512-byte block: 700 bytes get 324 more. The outer remainder makes the
      // padding 0, not 512, when the content already ends on a block.
      tar.append((512 - member.content.size() % 512) % 512, '\0');
    }
  }
  // Two zero blocks mark the end of the archive.
  tar.append(1024, '\0');

  z_stream stream{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // Sized from deflateBound so that one deflate call with Z_FINISH can complete; there is no loop
  // to supply more output space.
  std::string out(deflateBound(&stream, tar.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(tar.data());
  stream.avail_in = static_cast<uInt>(tar.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so the stream's memory is released before the throw as well.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string FakeReleaseSite::sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA7 becomes "a7". The 32 bytes of SHA-256 give 64 lower-case
    // characters.
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace vt::test
