#!/bin/sh
# Runs a test program inside a private D-Bus session with gnome-keyring's Secret Service, its
# login keyring created and unlocked with a throw-away password, under a throw-away home, so
# the user's own keyring is never touched. Fails when the service cannot be started.
set -eu
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || { echo "run-keyring-peer: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
exec dbus-run-session -- sh -c '
  printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
    echo "run-keyring-peer: gnome-keyring-daemon did not start" >&2; exit 1; }
  KES_KEYRING_PEER=1 exec "$@"' run-keyring-peer "$@"
