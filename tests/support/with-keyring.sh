#!/bin/sh
# Runs a command inside a session bus of its own whose Secret Service is gnome-keyring with an
# unlocked login keyring (password "test"). The keyring lives in a throwaway home, or, with
# QUORVANE_KEYRING_KEEP_HOME=1, in the caller's $XDG_DATA_HOME so that a restart finds it again.
set -eu
if [ -z "${QUORVANE_KEYRING_KEEP_HOME:-}" ]; then
  home=$(mktemp -d)
  mkdir -p "$home/data" "$home/config" "$home/run"
  chmod 700 "$home/run"
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
  status=0
  dbus-run-session -- sh -c 'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@" || status=$?
  rm -rf "$home"
  exit "$status"
fi
exec dbus-run-session -- sh -c 'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
