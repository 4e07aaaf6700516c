// SPDX-License-Identifier: MIT
#include "base/stdout_lines.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vt {
namespace {

struct Output {
  std::mutex mutex;
  PrintSink sink;
};

// Deliberately leaked: threads may still print while static objects are destroyed.
Output& output() {
  static Output* o = new Output();
  return *o;
}

}  // namespace

void print_line(std::string_view line) {
  Output& o = output();
  std::lock_guard lock(o.mutex);
  if (o.sink) {
    o.sink(line);
    return;
  }
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

PrintSink set_print_sink(PrintSink sink) {
  Output& o = output();
  std::lock_guard lock(o.mutex);
  std::swap(o.sink, sink);
  return sink;
}

}  // namespace vt
