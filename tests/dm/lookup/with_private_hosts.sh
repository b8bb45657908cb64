#!/bin/sh
# Runs a command in a private mount namespace in which rest.example.net, the
# endpoint lookup's host in the tests, and rest.other.example, a host its
# certificate does not name, resolve to the loopback address. The
# namespace gets its own copy of /etc/hosts bound over the file; the machine's
# own file is never changed. Needs root (CI runs as root); exits 77 (skipped)
# where a mount namespace cannot be made.
# Usage: with_private_hosts.sh COMMAND [ARGUMENT...]
set -eu
hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
{ cat /etc/hosts; echo "127.0.0.1 rest.example.net rest.other.example"; } > "$hosts"
if ! unshare -m true 2>/dev/null; then
    echo "no private mount namespace here (not root?): the endpoint lookup tests are skipped" >&2
    exit 77
fi
status=0
unshare -m sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts" "$@" || status=$?
exit $status
