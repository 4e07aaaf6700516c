// SPDX-License-Identifier: MIT
// Texts a server or a file may send, each with one class of characters that show nothing yet
// change what is shown or read (controls, terminal sequences, direction marks), and the text
// that is shown of each once cleaned.
#pragma once

#include <string>
#include <vector>

namespace vt::test {

struct HostileText {
  std::string sent;
  std::string shown;
};

inline const std::vector<HostileText>& hostile_texts() {
  static const std::vector<HostileText> texts = {
      {"Zebra\x07 upload\x1b[2J \u202Enoitcerid\u2066 end", "Zebra upload noitcerid end"},  // all at once
      {"bell\a nul" + std::string(1, '\0') + " cr\r del\x7f", "bell nul cr del"},           // C0 and DEL
      {"clear\x1b[2J colour\x1b[31m title\x1b]0;owned\a end",
       "clear colour title end"},                                    // terminal sequences
      {"\u202Etxt.exe \u2066a\u2069 \u200Fb\u061C", "txt.exe a b"},  // direction marks
      // Written as character references: a reference to ESC is no sequence, the text after it stays.
      {"&#x202E;ref&#7; &#x1b;[2Jx", "ref [2Jx"},
  };
  return texts;
}

}  // namespace vt::test
