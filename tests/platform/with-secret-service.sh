#!/bin/sh
# Runs a test program in a private D-Bus session with its own home, so that tests never reach
# the user's own keyring.
#   with-secret-service.sh gnome-keyring PROGRAM [ARGS...]
#       a throwaway gnome-keyring Secret Service, its login keyring made and unlocked at start
#   with-secret-service.sh hung PROGRAM [ARGS...]
#       no Secret Service is started: the test plays one that never answers
# PRAVELO_TEST_SECRET_SERVICE tells the program which of the two it runs in.
set -eu

mode=$1
shift
case "$mode" in
gnome-keyring | hung) ;;
*)
    echo "with-secret-service.sh: unknown mode '$mode'" >&2
    exit 2
    ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/pravelo-secrets.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export PRAVELO_TEST_SECRET_SERVICE="$mode"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

status=0
if [ "$mode" = gnome-keyring ]; then
    # The login keyring is created with the password read from standard input. It must not be
    # empty: a new keyring with an empty password is only made after a prompt, which cannot be
    # shown here, and every write would then fail.
    dbus-run-session -- sh -c \
        'printf "pravelo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
        sh "$@" || status=$?
else
    dbus-run-session -- "$@" || status=$?
fi
exit "$status"
