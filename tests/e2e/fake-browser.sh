#!/bin/sh
# The system browser of the sign-in tests: the program's opener launches it for http(s)
# addresses; it only hands the address to the test, which follows the provider's pages itself.
printf '%s\n' "$1" >> "$XDG_RUNTIME_DIR/opened-addresses"
