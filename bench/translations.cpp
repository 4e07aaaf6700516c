// SPDX-License-Identifier: MIT
// Cost of a text lookup (plain and with named values, with readers on other threads) and of
// reading the English catalogue as the build's signed and encrypted pack.
#include "core/translations.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/language_pack.h"

namespace {

vt::Translator& english() {
  static vt::Translator translator([] {
    vt::Translator::Layout layout;
    layout.locales_dir = std::filesystem::path(VT_TEST_SOURCE_DIR) / "locales";
    return layout;
  }());
  return translator;
}

void BM_LookupPlain(benchmark::State& state) {
  auto& t = english();
  for (auto _ : state) benchmark::DoNotOptimize(t.get("app_generic_error"));
}
BENCHMARK(BM_LookupPlain)->ThreadRange(1, 4);

void BM_LookupFormatted(benchmark::State& state) {
  auto& t = english();
  for (auto _ : state) benchmark::DoNotOptimize(t.get("help_file_not_found", {{"item", "Read-me"}}));
}
BENCHMARK(BM_LookupFormatted);

void BM_LoadBuiltPack(benchmark::State& state) {
  const auto pack = std::filesystem::path(VT_STAGE_DIR) / "locales" / "en.lng";
  if (!std::filesystem::exists(pack)) {
    state.SkipWithError("no built pack");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(vt::language_pack::load_signed_pack_locale(pack));
}
BENCHMARK(BM_LoadBuiltPack);

}  // namespace

BENCHMARK_MAIN();
