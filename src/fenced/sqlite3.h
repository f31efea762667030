// Found before the system's <sqlite3.h> by every layer: only the database layer may use SQLite
// (a target of tools or tests that drives SQLite is allowed too). No header of the database
// layer that others reach includes it, so none hands SQLite on.
#pragma GCC system_header  // #include_next is an extension
#if !defined(QUORVANE_SQLITE_ALLOWED)
#error "sqlite3.h is fenced: only src/db includes SQLite"
#endif
#include_next <sqlite3.h>
