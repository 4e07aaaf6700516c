// SPDX-License-Identifier: MIT
// What a declaration says of the thread its callables run on. The thread hand-off check
// (tools/check_thread_handoffs.py) reads it through libclang: a callable handed to a parameter
// (or stored in a member) marked VT_RUNS_ON_ITS_OWN_THREAD is judged as work of another thread,
// whoever calls, through whatever interface. Marked on a virtual method, every override's body
// runs there. Say it where the interface is declared, so no callback of it is left unread.
#pragma once

// GCC warns on an attribute it does not know; the check parses with clang, where it is kept.
#if defined(__clang__)
#define VT_RUNS_ON_ITS_OWN_THREAD [[clang::annotate("vt::runs_on_its_own_thread")]]
#else
#define VT_RUNS_ON_ITS_OWN_THREAD
#endif
