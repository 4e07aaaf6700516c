// SPDX-License-Identifier: MIT
#include "utils/release_validation.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <system_error>

#include "base/errors.h"
#include "base/strings.h"
#include "core/config.h"

namespace vt::release_validation {

namespace fs = std::filesystem;

namespace {

// No newline follows the last line. The result becomes the `what()` text of
// `ReleaseValidationError`.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Binary mode keeps line ends as they are in the file. An empty file gives an empty text:
// inserting nothing marks only the output stream as failed, and the check below looks at `in`.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Error(ErrorKind::Io, "cannot read " + path.string());
  return text.str();
}

/// A value's text form for the address and digest checks: empty for a missing, null, empty
/// or false value.
std::string text_form(const Record* value) {
  // All of these give the same empty text, so the checks that use it fail as an ordinary mismatch
  // and need no case of their own for a missing key.
  if (value == nullptr || value->is_null() || (value->is_boolean() && !value->get<bool>())) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return "True";
  return value->dump();
}

// Quotes a text for a problem message, with control characters escaped so that each message stays
// on one line. Single quotes are the default; double quotes are used only when the text holds a
// single quote and no double one, so it's becomes "it's" with nothing escaped. With both kinds
// present, single quotes enclose it and the inner single ones get a backslash. Bytes from 0x80 up
// pass through unchanged, which leaves UTF-8 intact.
std::string quoted(const std::string& text) {
  const bool has_single = text.find('\'') != std::string::npos;
  const char quote = has_single && text.find('"') == std::string::npos ? '"' : '\'';
  std::string out(1, quote);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == quote) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // The longest result is four characters and the closing NUL, as in \x1b.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + quote;
}

}  // namespace

ReleasePaths ReleasePaths::under(const fs::path& root) {
  return {root / "info.json", root / "docs" / "changelog.md", root / "dist" / "installer"};
}

// The one source of the name, used both for the manifest's fields and for finding the artifact on
// disk, so the two checks cannot drift apart.
std::string expected_archive_name(const std::string& version) {
  return std::string(config::APP_NAME) + "-" + version + ".tar.gz";
}

// The base class is initialized before `problems_`, so `join_lines` reads the list before it is
// moved from.
ReleaseValidationError::ReleaseValidationError(std::vector<std::string> problems)
    : std::invalid_argument(join_lines(problems)), problems_(std::move(problems)) {}

Record load_update_manifest(const fs::path& path) { return parse_json_document<Record>(read_text(path)); }

std::vector<std::string> get_changelog_versions(const fs::path& path) {
  std::error_code ec;
  // No changelog is no failure here: the empty list makes `validate_release_metadata` report the
  // version's entry as absent, along with the other problems.
  if (!fs::exists(path, ec)) return {};
  const std::string text = read_text(path);
  // Three numeric parts must fill the brackets at the start of a line: "## [1.4.0] - notes" gives
  // 1.4.0, while "## [1.4]", "## [1.4.0-rc1]" and "### [1.4.0]" give nothing.
  static const std::regex heading(R"(^## \[([0-9]+\.[0-9]+\.[0-9]+)\])", std::regex::multiline);
  std::vector<std::string> versions;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it)
    versions.push_back((*it)[1].str());
  return versions;
}

std::string sha256_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrorKind::Io, "cannot read " + path.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::string buffer(1024 * 1024, '\0');
  // The last, shorter block makes `read` fail yet still has bytes to hash, hence the `gcount`
  // test. A file of 2.5 MiB passes through as two full blocks and a half one, which ends the loop
  // at `eof`.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  // A read error ends the loop just as the end of the file does; without this test the digest of a
  // partly read file would be returned.
  if (in.bad()) throw Error(ErrorKind::Io, "cannot read " + path.string());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, in lowercase: byte 0xA5 gives "a5". The caller lowercases the manifest's
    // digest to match.
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 0x0F];
  }
  return text;
}

// Unlike `text_form`, this keeps types apart in a message: the text 5 shows as '5' and the number
// as 5. A missing key and a null both show as None.
std::string literal(const Record* value) {
  if (value == nullptr || value->is_null()) return "None";
  if (value->is_boolean()) return value->get<bool>() ? "True" : "False";
  if (value->is_string()) return quoted(value->get<std::string>());
  return value->dump();
}

// Mismatches are gathered and thrown together at the end, so one run shows them all. A manifest
// that cannot be read or is no object throws at once, since no later check could use it.
ReleaseCheckSummary validate_release_metadata(const ReleasePaths& paths, const std::string& version,
                                              bool require_installer) {
  const Record manifest = load_update_manifest(paths.info);
  if (!manifest.is_object()) throw Error(ErrorKind::InvalidValue, "info.json is not a JSON object");
  const std::string file_name = expected_archive_name(version);
  std::vector<std::string> problems;
  const Record* manifest_version = find_value(manifest, "version");
  // The type is tested before `get`, so a version stored as a number is reported as a mismatch.
  if (manifest_version == nullptr || !manifest_version->is_string() ||
      manifest_version->get<std::string>() != version)
    problems.push_back("info.json version is " + literal(manifest_version) + ", expected " + quoted(version));
  const Record* manifest_name = find_value(manifest, "file_name");
  if (manifest_name == nullptr || !manifest_name->is_string() ||
      manifest_name->get<std::string>() != file_name)
    problems.push_back("info.json file_name is " + literal(manifest_name) + ", expected " +
                       quoted(file_name));
  // The name may stand anywhere in the address; host and path are not compared.
  if (text_form(find_value(manifest, "installer_url")).find(file_name) == std::string::npos)
    problems.push_back("info.json installer_url does not point to the expected installer file");
  const auto versions = get_changelog_versions(paths.changelog);
  if (std::find(versions.begin(), versions.end(), version) == versions.end())
    problems.push_back("docs/changelog.md does not contain a " + version + " entry");
  const fs::path installer = paths.installer_dir / file_name;
  std::error_code ec;
  if (fs::exists(installer, ec)) {
    // An artifact that is present is checked even when `require_installer` is false. A missing
    // digest becomes an empty text, which never equals the computed one.
    if (sha256_file(installer) != ascii_lower(text_form(find_value(manifest, "installer_sha256"))))
      problems.push_back("info.json installer_sha256 does not match the installer artifact");
  } else if (require_installer) {
    problems.push_back("Installer artifact was not found: " + installer.string());
  }
  if (!problems.empty()) throw ReleaseValidationError(std::move(problems));
  return {version, file_name, fs::exists(installer, ec)};
}

}  // namespace vt::release_validation
