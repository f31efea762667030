// Found before the system's <sqlite3ext.h>: that header includes its sqlite3.h from its own
// folder, around the stand-in beside this one, and with SQLITE_CORE hands on the whole API.
#pragma GCC system_header  // #include_next is an extension
#if !defined(QUORVANE_SQLITE_ALLOWED)
#error "sqlite3ext.h is fenced: only src/db includes SQLite"
#endif
#include_next <sqlite3ext.h>
