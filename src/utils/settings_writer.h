// SPDX-License-Identifier: MIT
// Settings stored behind the key that changed them. A player key that changes a preference
// (speed, volume) saves the player's preferences; a rewrite of the settings file waits for the
// disk (a rename and two syncs, tens or hundreds of milliseconds on a busy disk), and on the GUI
// thread the key's spoken answer and the next key waited with it. So the values are handed to
// this writer, which stores them on a thread of its own.
//
// Nothing handed over is lost or reordered: one writer stores in the order it was given, so
// what is handed over later lands later; values still waiting when more come are stored with
// them in one rewrite, a name given again with its last value. A rewrite replaces the file whole
// (platform/atomic_file.h): after a crash it holds the old values or the new, never a mixture.
// A rewrite that finds the settings' lock held by another process waits for it with the store
// (utils/registry_config.h), where the values read as stored meanwhile. Whoever reads these
// values from the store waits until they have reached it (`wait_readable`), and every way out of
// the program until they are on disk (`flush`).
#pragma once

#include <chrono>
#include <memory>

#include "base/threads.h"
#include "utils/registry_config.h"

namespace vt {

class SettingsWriter {
 public:
  explicit SettingsWriter(std::shared_ptr<RegistryConfig> config);
  /// Waits until what was handed over has reached the store (bounded by FLUSH_ON_CLOSE). What
  /// still waits there for another process's lock is only logged: every way out of the program
  /// has waited for it already (`flush`), and the program's end does not wait twice.
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  /// The longest the destructor waits for what is still to be stored.
  static constexpr std::chrono::seconds FLUSH_ON_CLOSE{5};

  /// Hands the values over and returns at once; they are stored after everything handed over
  /// before them. Where no thread can be started they are stored here and now. Thread-safe.
  void write(RegistryWrites writes);
  /// Waits until everything handed over so far is on disk, and every other settings write of
  /// the process before it that waited for the settings' lock too (or its rewrite failed, which
  /// is logged); false when `timeout` ran out first. Thread-safe; it waits for another process's
  /// lock, so never on the GUI thread.
  bool flush(std::chrono::milliseconds timeout = FLUSH_ON_CLOSE) const;
  /// Waits until everything handed over so far reads back from the store: stored, or waiting
  /// for the settings' lock with the store's own thread. It waits for the disk, never for
  /// another process. Thread-safe.
  bool wait_readable(std::chrono::milliseconds timeout = FLUSH_ON_CLOSE) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  KeptThread thread_{"SettingsWriter"};
};

}  // namespace vt
