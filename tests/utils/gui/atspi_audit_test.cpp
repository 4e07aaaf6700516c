// SPDX-License-Identifier: MIT
// The walk every window gets over AT-SPI, on trees as the reader gives them: which controls
// must announce an Alt key, and which keys count as announced twice, the one a list or a
// multi-line text says in its name among them.
#include "support/atspi_audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vt::test::AccessibleNode;

// Builds a control as the audit would meet it on screen. The defaults describe one with no key and
// no label, so a case spells out only what matters to it. A key binding is written as "<Alt>s",
// while a key said in a name reads "Alt+q".
AccessibleNode node(std::string role, std::string name, std::string key_binding = {},
                    std::vector<std::string> labelled_by = {}, std::vector<std::string> extra_states = {}) {
  AccessibleNode n;
  // The path has to be built before the name is moved from below. It is unique only while the
  // names within a case differ: "Save" gives "/0/Save".
  n.path = "/0/" + name;
  n.role = std::move(role);
  n.name = std::move(name);
  n.key_binding = std::move(key_binding);
  n.labelled_by = std::move(labelled_by);
  // Both states are the baseline; extra ones such as "multi line" are added to them, not put in
  // their place.
  n.states = {"showing", "focusable"};
  n.states.insert(n.states.end(), extra_states.begin(), extra_states.end());
  return n;
}

TEST(AtspiAudit, ALabelledControlNeedsAKeyAndAKeySaidInANameCountsWithTheOthers) {
  struct Case {
    const char* what;
    // Order matters: a fault for a shared key names the controls in the order given here, so
    // "Quit" before "Queue Alt+q" expects the button first.
    std::vector<AccessibleNode> nodes;
    std::vector<std::string> faults;  // the start of each fault line
  };
  const std::vector<Case> cases = {
      {"a box whose label has no key",
       {node("combo box", "Audio format:", "", {"Audio format:"})},
       {"no Alt key: combo box 'Audio format:'"}},
      {"a box and a button with keys of their own",
       {node("combo box", "Audio format:", "<Alt>a", {"Audio format:"}),
        node("push button", "Save", "<Alt>s")},
       {}},
      {"a button without a key", {node("push button", "Save")}, {"no Alt key: push button 'Save'"}},
      {"a field no label names needs no key", {node("text", "", "", {})}, {"an unnamed focusable control"}},
      {"a list's key is its name's", {node("table", "Queue Alt+q", "", {"Queue"})}, {}},
      {"a list's key and a button's",
       {node("push button", "Quit", "<Alt>q"), node("table", "Queue Alt+q", "", {"Queue"})},
       {"Alt+q answers both push button \"Quit\" and table \"Queue Alt+q\""}},
      {"a multi-line text's key and a button's",
       {node("text", "Lyrics text Alt+l", "", {"Lyrics"}, {"multi line"}),
        node("push button", "Load", "<Alt>l")},
       {"Alt+l answers both text \"Lyrics text Alt+l\" and push button \"Load\""}},
      {"a multi-line text without its key",
       {node("text", "Lyrics", "", {"Lyrics"}, {"multi line"})},
       {"no Alt key: text 'Lyrics'"}},
      {"a list's key beyond a-z and a button's keysym",
       {node("list", "Cola Alt+\u00f1", "", {"Cola"}), node("push button", "A\u00f1adir", "<Alt>ntilde")},
       {"Alt+\u00f1 answers both list \"Cola Alt+\u00f1\" and push button \"A\u00f1adir\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> faults = vt::test::accessibility_faults(c.nodes);
    EXPECT_EQ(faults.size(), c.faults.size()) << testing::PrintToString(faults);
    // Without this, the loop below could index past the end of the shorter list. The remaining
    // cases still run.
    if (faults.size() != c.faults.size()) continue;
    // Searching backwards from position 0 can match only at the start, so each expected text is a
    // prefix and the rest of the fault line is left open.
    for (std::size_t i = 0; i < faults.size(); ++i)
      EXPECT_EQ(faults[i].rfind(c.faults[i], 0), 0u) << faults[i];
  }
  // Hidden controls (another tab's) are not read.
  AccessibleNode hidden = node("push button", "Hidden");
  // Replaces the default states, so "showing" is gone. The button has no key, and if it were read
  // it would be a fault as "Save" is above.
  hidden.states = {"focusable"};
  EXPECT_EQ(vt::test::accessibility_faults({hidden}), std::vector<std::string>{});
}

}  // namespace
