// SPDX-License-Identifier: MIT
// A network namespace of the test's own (root only), for a test that takes abstract socket
// names on purpose: every user of a namespace sees its abstract names and may bind a free one
// first, so names a test holds in the machine's namespace are held against every other run on
// the machine. In a namespace of its own they reach only the programs the test starts there.
// The X servers started there listen on abstract names of that namespace, and on socket files
// in /tmp/.X11-unix, which is a folder of the namespace's own too (a mount namespace beside it):
// an X server that found its abstract name free there would otherwise take the socket file of
// a display another server of the machine runs. Their lock files (/tmp/.X<N>-lock) are the
// machine's, so display numbers stay one server's each.
#pragma once

#include <string>
#include <vector>

namespace vt::test {

class PrivateNetwork {
 public:
  /// Makes the namespaces, held by a process that ends with the test process; check `error()`.
  PrivateNetwork();
  /// Ends the holder: the namespaces go with the last program started in them.
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  [[nodiscard]] const std::string& error() const { return error_; }
  /// The command that runs what follows it in the namespaces (nsenter).
  [[nodiscard]] std::vector<std::string> enter() const;

 private:
  int pid_ = -1;
  int hold_ = -1;
  std::string error_;
};

}  // namespace vt::test
