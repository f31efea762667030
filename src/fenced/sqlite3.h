// Found before the system's <sqlite3.h> by every layer: only the database layer may use SQLite
// (its own headers mark their include; a target of tools or tests that drives SQLite is allowed).
#pragma GCC system_header  // #include_next is an extension
#if !defined(QUORVANE_DB_HEADER) && !defined(QUORVANE_SQLITE_ALLOWED)
#error "sqlite3.h is fenced: only src/db includes SQLite"
#endif
#include_next <sqlite3.h>
