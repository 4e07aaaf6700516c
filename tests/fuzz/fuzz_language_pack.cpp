// SPDX-License-Identifier: MIT
// Any bytes as a language pack: the reader may refuse them only with vt::Error, never crash,
// and bytes signed by no one are never accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/language_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)vt::language_pack::load_pack_data(bytes);
    std::abort();  // nothing is signed by the private key of the stand-in public key (fuzz_stand_ins.cpp)
  } catch (const vt::Error&) {
  }
  try {
    (void)vt::language_pack::decode_base64(bytes);
  } catch (const vt::Error&) {
  }
  try {
    (void)vt::language_pack::parse_catalogue_text(vt::language_pack::inflate_zlib(bytes));
  } catch (const vt::Error&) {
  }
  return 0;
}
