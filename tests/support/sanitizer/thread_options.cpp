// SPDX-License-Identifier: MIT
// ThreadSanitizer's settings for the threads test program, built into it (however it is run).
// The first race stops the test with both stacks; a test that ends with threads still running
// is not what this program looks for (spawned threads are detached by design). The C library
// calls an uninstrumented library makes on its own memory are not recorded (its locks still
// are): ThreadSanitizer cannot see how it hands that memory between its threads, and every
// access of our own code, whoever calls it, is still checked. The suppressions file says what
// else is left out, and why.
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0:ignore_noninstrumented_modules=1:"
         "suppressions=" VT_TSAN_SUPPRESSIONS;
}
