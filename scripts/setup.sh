#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing. Idempotent and quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config ninja-build clang-format clang-tidy
  libsqlite3-dev nlohmann-json3-dev libbrotli-dev brotli libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  xvfb xauth x11-utils webkit2gtk-driver dbus dbus-x11 gnome-keyring python3-dbusmock iproute2
  desktop-file-utils
)
# One query for all of them: a start on a set-up machine should cost well under a second.
mapfile -t installed < <(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 == "install" && $2 == "ok" && $3 == "installed" { print $4 }')
missing=()
for p in "${packages[@]}"; do
  [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.quorvane-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
