# SPDX-License-Identifier: MIT
"""The parts of the thread hand-off check (check_thread_handoffs.py is its command), each read
where a form is judged:

- sources: the tree's text and build: the files chosen for parsing, what their text marks, each
  file's flags (compile_commands.json);
- cursors: libclang's cursors: kinds, names, places, a call's arguments, overrides, a mark;
- toolkit_types: what a type is of the toolkit's GUI, a window reference or work to run;
- file_check: one parsed file walked once, what its members and locals are given, its facts;
- starts: which calls hand work to another thread, which functions and members of ours become
  starts, and whether each mark stands where its callers see it;
- work: what the work handed to a thread holds and what its code reaches there;
- joins: the shards' facts kept and joined with the files that only call what they found.

Their tests stand in tests/tools/thread_handoffs/.
"""
