// SPDX-License-Identifier: MIT
// vt-pack-builder: turns a JSON catalogue into a signed (and for v2 and v3 encrypted) pack.
//
//   vt-pack-builder --lang en --signing-key dev_signing.pem --encryption-key-file enc.b64
//                   [--format v3|v2|v1] [--algorithm NAME] [--expect-public-key BASE64]
//                   --output en.lng en.json
//
// The encryption key file holds the 32-byte key as Base64 text. --expect-public-key refuses
// to build when the signing key does not match the public key the program verifies with, so
// a pack the program would refuse is never shipped.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "pack_writer.h"

namespace fs = std::filesystem;
namespace pb = vt::pack_builder;

namespace {

constexpr const char* USAGE =
    "usage: vt-pack-builder --lang CODE --signing-key PEM [--encryption-key-file FILE]\n"
    "                       [--format v3|v2|v1] [--algorithm NAME] [--expect-public-key BASE64]\n"
    "                       --output PACK CATALOGUE.json\n";

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes beside the target first and moves it into place, so a failed build leaves no half pack.
void write_atomically(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

int run(int argc, char** argv) {
  std::map<std::string, std::string> options = {{"--format", "v3"},
                                                {"--algorithm", std::string(pb::DEFAULT_ALGORITHM)}};
  std::string input;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    }
    if (arg.starts_with("--")) {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
      options[arg] = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else {
      throw std::runtime_error("more than one catalogue given");
    }
  }
  for (const char* required : {"--lang", "--signing-key", "--output"}) {
    if (options[required].empty()) throw std::runtime_error(std::string("missing ") + required);
  }
  if (input.empty()) throw std::runtime_error("missing the catalogue");

  const pb::SigningKey signing = pb::SigningKey::from_pem_file(options["--signing-key"]);
  if (const std::string& expected = options["--expect-public-key"]; !expected.empty()) {
    if (pb::decode_base64(expected) != signing.public_key()) {
      throw std::runtime_error("the signing key does not match the expected public key");
    }
  }
  const std::string catalogue = pb::normalized_catalogue(read_whole(input));
  const std::string& format = options["--format"];
  auto encryption_key = [&] {
    const std::string& file = options["--encryption-key-file"];
    if (file.empty()) throw std::runtime_error("format " + format + " needs --encryption-key-file");
    return pb::decode_base64(read_whole(file));
  };

  std::string pack;
  if (format == "v3") {
    pack = pb::build_v3(catalogue, signing, encryption_key());
  } else if (format == "v2") {
    pack = pb::build_v2(catalogue, options["--lang"], options["--algorithm"], signing, encryption_key());
  } else if (format == "v1") {
    pack = pb::build_v1(catalogue, signing);
  } else {
    throw std::runtime_error("unknown format " + format);
  }
  write_atomically(options["--output"], pack);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vt-pack-builder: " << e.what() << '\n' << USAGE;
    return 1;
  }
}
