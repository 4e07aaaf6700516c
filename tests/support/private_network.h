// SPDX-License-Identifier: MIT
// Namespaces of a test's own (root only), and the two the tests make of them.
//
// A network namespace of the test's own, for a test that takes abstract socket names on purpose:
// every user of a namespace sees its abstract names and may bind a free one first, so names a
// test holds in the machine's namespace are held against every other run on the machine, and a
// name another user holds there is held against the test. In a namespace of its own they reach
// only the programs the test starts there. A mount namespace beside it gives it a /tmp of its
// own (the test's folders below /tmp bound back in place) and a folder of its own for root's X
// servers' compiled keymaps: the X servers started there listen on abstract names of the
// namespace and on socket files in its /tmp/.X11-unix, and so number their displays afresh
// (with -displayfd they take no lock file in /tmp); a name that a display number makes, the
// servers' own or a test's in /tmp, then never meets one of a server of the same number outside.
//
// A checkout in a folder of the runner's alone, for the tests of what another user is given to
// run from it: in a mount namespace of the test's own, the folders that hold the checkout and
// the build are covered by an empty one of mode 0700, and the checkout, the build and the
// temporary folder are bound back in place, as a clone in root's home (/root is 0700) or in any
// private folder lies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

/// Namespaces made by a holder process that ends with the test process (or the object), where
/// the test starts programs through `enter()`.
class HeldNamespaces {
 public:
  /// Makes the namespaces of `flags` (CLONE_NEWNET, CLONE_NEWNS) in the holder and runs `setup`
  /// there, which returns 0 or the errno of what failed: the holder is forked from a process
  /// with threads, so `setup` makes system calls alone. `what` names them in `error()`.
  HeldNamespaces(int flags, const std::function<int()>& setup, const std::string& what);
  /// Ends the holder: the namespaces go with the last program started in them.
  ~HeldNamespaces();
  HeldNamespaces(const HeldNamespaces&) = delete;
  HeldNamespaces& operator=(const HeldNamespaces&) = delete;

  [[nodiscard]] const std::string& error() const { return error_; }
  /// The command that runs what follows it in the namespaces (nsenter).
  [[nodiscard]] std::vector<std::string> enter() const;
  /// The holder's file of the namespace `kind` ("net", "mnt"), for setns.
  [[nodiscard]] std::string namespace_file(const std::string& kind) const;
  /// The holder's process id, as /proc names it.
  [[nodiscard]] std::string pid_text() const { return std::to_string(pid_); }

 private:
  int flags_;
  int pid_ = -1;
  int hold_ = -1;
  std::string error_;
};

/// Namespaces that may be refused before they are made, as the folders they would cover say.
class TestNamespaces {
 public:
  /// Why they were refused, or could not be made; empty when they stand.
  [[nodiscard]] const std::string& error() const { return refused_.empty() ? held_->error() : refused_; }
  /// The command that runs what follows it in them; empty when they were refused.
  [[nodiscard]] std::vector<std::string> enter() const {
    return held_ ? held_->enter() : std::vector<std::string>{};
  }

 protected:
  std::string refused_;
  std::unique_ptr<HeldNamespaces> held_;
};

class PrivateNetwork : public TestNamespaces {
 public:
  /// Makes the namespaces; check `error()`.
  PrivateNetwork();

  /// The namespace's file, for a process the test forks that joins it (setns).
  [[nodiscard]] std::string network_file() const { return held_ ? held_->namespace_file("net") : ""; }
  /// The namespace's own /tmp, as this process reaches it.
  [[nodiscard]] std::string tmp() const;
};

class ClosedCheckout : public TestNamespaces {
 public:
  /// Makes the namespace; check `error()`, which also says when the checkout lies where no
  /// folder of root's alone can be put above it (its folder is /, or holds /tmp or a folder of
  /// the test's whole).
  ClosedCheckout();
};

}  // namespace vt::test
