#!/bin/sh
# Runs the Secret Service tests of the given test program inside a private D-Bus session with a
# throw-away gnome-keyring, unlocked with an empty password, so the user's own keyring is never
# touched. Exits 77 (skipped) when the tools are missing.
set -u
binary=$1
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (packages dbus and gnome-keyring)"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/data/keyrings" "$scratch/runtime"
# The keyring that the empty password below creates and unlocks is "login"; make it the default collection so that storing needs no prompt.
printf 'login' >"$scratch/data/keyrings/default"
chmod 700 "$scratch/runtime"
HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/runtime \
    dbus-run-session -- sh -c '
        echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
        PELLIX_KEYRING_SESSION=1 "$0" --gtest_filter="SecretService*"
    ' "$binary"
