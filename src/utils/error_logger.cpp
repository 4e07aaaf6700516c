// SPDX-License-Identifier: MIT
#include "utils/error_logger.h"

#include <cstdio>
#include <exception>
#include <string>

#include "utils/errors.h"
#include "utils/threads.h"

namespace vt {

namespace {
void write(const char* level, std::string_view message) {
  std::string line = std::string("[") + level + "] " + current_thread_name() + " Vellumtide: " +
                     std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
}
}  // namespace

void ErrorLogger::info(std::string_view message) { write("INFO", message); }
void ErrorLogger::warning(std::string_view message) { write("WARNING", message); }
void ErrorLogger::error(std::string_view message) { write("ERROR", message); }
void ErrorLogger::exception(std::string_view message) {
  write("ERROR", std::string(message) + "\n" + describe_exception(std::current_exception()));
}

}  // namespace vt
