# Run by `cmake --install` before anything is copied. A test build talks to the test servers on
# loopback, so an installed copy could never sign in or sync: it is refused, unless the install
# check asks for it (QUORVANE_INSTALL_TEST_BUILD=1 in its environment).
# Needs QUORVANE_IDENTITY_ORIGIN and QUORVANE_SYNC_ORIGIN, the origins the build was made with.
set(loopback "^[a-z]+://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]+)?(/.*)?$")
if((QUORVANE_IDENTITY_ORIGIN MATCHES "${loopback}" OR QUORVANE_SYNC_ORIGIN MATCHES "${loopback}")
   AND NOT "$ENV{QUORVANE_INSTALL_TEST_BUILD}" STREQUAL "1")
  message(FATAL_ERROR
    "This build is a test build: it signs in at ${QUORVANE_IDENTITY_ORIGIN} and syncs with "
    "${QUORVANE_SYNC_ORIGIN}, the test servers on this machine, so an installed copy could never "
    "reach a server. Nothing was installed.\n"
    "Build the program a user runs first, in a shell where QUORVANE_IDENTITY_ORIGIN and "
    "QUORVANE_SYNC_ORIGIN are not set:\n"
    "  scripts/build.sh quorvane\n"
    "then install again:\n"
    "  cmake --install build")
endif()
