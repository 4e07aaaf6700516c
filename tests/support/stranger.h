// SPDX-License-Identifier: MIT
// The user the tests play when they act as "another user", or give a file or a folder to one: a
// uid that no account of this machine names and no process of it runs as. What a test gives that
// user reaches nobody else, where "nobody" (65534) is shared by every daemon that drops its
// rights. A folder is shared with it alone, by an access-control entry on the folder's own
// descriptor, never by opening the folder to every user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vt::test {

/// The stranger's uid; its gid is the same number. The run's when scripts/test picked one
/// (VT_STRANGER_UID), else one picked once a process among those that no account, group or
/// process has.
[[nodiscard]] uid_t stranger_uid();

/// Another uid that no account, group or process has, and not the stranger's: for a test that
/// needs a third user, one the stranger's folders are not shared with.
[[nodiscard]] uid_t unused_uid_besides_the_stranger();

/// Whether no account and no group of this machine has the number `id`, no user's range of
/// subordinate ids holds it (subordinate_id), and no process runs with it as a user or a group id.
[[nodiscard]] bool unused_id(uid_t id);

/// Whether `id` lies in a range that a line of one of `tables` ("owner:first:count", as
/// /etc/subuid and /etc/subgid give them) gives a user: through a user namespace of its own that
/// user may run processes and own files as any id of its ranges.
[[nodiscard]] bool subordinate_id(uid_t id, const std::vector<std::filesystem::path>& tables);

/// What `act` returns when run as the stranger, in a child of this process that makes system
/// calls alone or runs another program (the child of a process with threads may do no more); -1
/// when the child could not become the stranger (it takes root's right to act as another user).
[[nodiscard]] int as_stranger(const std::function<int()>& act);

/// Gives the stranger `permissions` (the bits of 07: read 4, write 2, search 1) on what `fd`
/// has open, in an access-control entry of its own (other entries stay as they were); "" when
/// it did, else why not.
[[nodiscard]] std::string grant_to_stranger(int fd, unsigned permissions);

/// Lets the stranger pass through every folder between the temporary folder and `folder` (the
/// test's own, below the temporary folder): each is opened from the one above without following
/// a link and given an entry that allows search. The temporary folder itself is never changed;
/// scripts/test lets the stranger pass through the run's. "" when the stranger can reach
/// `folder`, else why not.
[[nodiscard]] std::string let_stranger_reach(const std::filesystem::path& folder);

}  // namespace vt::test
