// Found before the system's <libnotify/notify.h> by every layer: only the Linux backend may use
// the desktop's libraries.
#pragma GCC system_header  // #include_next is an extension
#if !defined(QUORVANE_DESKTOP_ALLOWED)
#error "libnotify/notify.h is fenced: only src/platform/linux includes the desktop's libraries"
#endif
#include_next <libnotify/notify.h>
