// SPDX-License-Identifier: MIT
// ThreadSanitizer's settings for the threads test program, built into it (however it is run).
// The first race stops the test with both stacks; a test that ends with threads still running
// is not what this program looks for (spawned threads are detached by design). The
// suppressions name only uninstrumented libraries, each with the reason it is there.
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0:suppressions=" VT_TSAN_SUPPRESSIONS;
}
