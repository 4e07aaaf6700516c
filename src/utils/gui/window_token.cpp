// SPDX-License-Identifier: MIT
#include "utils/gui/window_token.h"

#include <wx/thread.h>
#include <wx/tracker.h>
#include <wx/window.h>

#include <unordered_map>

#include "utils/gui/window_lifecycle.h"

namespace vt::detail {

namespace {

class TokenNode;

/// The numbered windows; the GUI thread alone reads and changes it.
struct TokenTable {
  std::unordered_map<std::uint64_t, TokenNode*> by_token;
  std::unordered_map<const wxWindow*, std::uint64_t> by_window;
  std::uint64_t last = 0;
};

/// Never destroyed: a window may go after the static objects have.
TokenTable& table() {
  static TokenTable* const instance = new TokenTable;
  return *instance;
}

/// Hangs on the window's list of trackers, so its number is forgotten when the window goes.
class TokenNode final : public wxTrackerNode {
 public:
  TokenNode(wxWindow* window, std::uint64_t token) : window_(window), token_(token) { window->AddNode(this); }
  void OnObjectDestroy() override {
    table().by_window.erase(window_);
    table().by_token.erase(token_);
    delete this;
  }
  [[nodiscard]] wxWindow* window() const { return window_; }

 private:
  wxWindow* window_;
  std::uint64_t token_;
};

}  // namespace

std::uint64_t window_token_of(wxWindow* window) {
  if (window == nullptr || !wxIsMainThread()) return 0;
  TokenTable& tokens = table();
  if (const auto known = tokens.by_window.find(window); known != tokens.by_window.end()) return known->second;
  const std::uint64_t token = ++tokens.last;
  tokens.by_token.emplace(token, new TokenNode(window, token));
  tokens.by_window.emplace(window, token);
  return token;
}

wxWindow* window_of_token(std::uint64_t token) {
  if (token == 0 || !wxIsMainThread()) return nullptr;
  const TokenTable& tokens = table();
  const auto found = tokens.by_token.find(token);
  if (found == tokens.by_token.end()) return nullptr;
  wxWindow* window = found->second->window();
  return is_window_alive(window) ? window : nullptr;
}

}  // namespace vt::detail
