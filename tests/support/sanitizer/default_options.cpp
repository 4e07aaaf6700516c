// SPDX-License-Identifier: MIT
// The sanitizers' settings for the sanitized test program, built into it (however it is run).
// Leaks are not what its tests look for: the toolkit keeps its own caches until exit. The first
// finding of any kind stops the test, with its stack.

extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=0:halt_on_error=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
