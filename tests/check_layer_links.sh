#!/bin/sh
# What the layers link, beside what they include (check_layers.sh): an object
# of a layer's archive must find every name it uses in its own layer, in a
# lower one or outside the driver (the system's libraries). A name that only a
# higher layer's archive defines is a dependency upwards, which the headers
# need not show (a constructor declared low and defined high, say) and which
# the link of the whole driver library hides when the higher object happens
# to be pulled in anyway.
# Usage: check_layer_links.sh ARCHIVE... with the archives from the lowest
# layer up (protocol, platform, driver, connection, statement, catalog, setup, api).
set -eu
if [ $# -eq 0 ]; then
    echo "usage: $0 ARCHIVE... (lowest layer first)" >&2
    exit 2
fi
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
rank=0
for archive in "$@"; do
    if [ ! -f "$archive" ]; then
        echo "$archive: no such archive" >&2
        exit 2
    fi
    name=$(basename "$archive")
    # POSIX format: "archive[member.o]: symbol type ...".
    nm -A -P --defined-only "$archive" | awk -v rank="$rank" -v lib="$name" '
        { where = $1; sub(/^.*\[/, "", where); sub(/\]:$/, "", where)
          print "D", rank, lib, where, $2 }' >>"$symbols"
    nm -A -P --undefined-only "$archive" | awk -v rank="$rank" -v lib="$name" '
        { where = $1; sub(/^.*\[/, "", where); sub(/\]:$/, "", where)
          print "U", rank, lib, where, $2 }' >>"$symbols"
    rank=$((rank + 1))
done
# The lowest layer that defines each name decides: a use is upward when that
# layer is above the user's own.
upward=$(awk '
    $1 == "D" { if (!($5 in lowest) || $2 < lowest[$5]) { lowest[$5] = $2; owner[$5] = $3 } next }
    { uses[NR] = $0 }
    END {
        for (i in uses) {
            split(uses[i], u, " ")
            if ((u[5] in lowest) && lowest[u[5]] > u[2])
                print u[3] "(" u[4] ") uses " u[5] ", which only the higher " owner[u[5]] " defines"
        }
    }' "$symbols" | sort -u | c++filt)
if [ -n "$upward" ]; then
    printf '%s\n' "$upward" >&2
    echo "a layer must not use what only a higher layer defines" >&2
    exit 1
fi
