#!/bin/sh
# Runs a test program in a network and mount namespace of its own, where /etc/resolv.conf names
# a resolver on that network's 127.0.0.1 (which the program plays) with a 30 s time-out and one
# attempt. Exits 77 (skipped) where the system gives no private namespaces.
set -eu
programa=$1
shift
command -v unshare >/dev/null 2>&1 || exit 77
unshare -U -r -n -m true 2>/dev/null || exit 77
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$pasta/resolv.conf"
ESTEIRA_TEST_REDE_ISOLADA=1 unshare -U -r -n -m \
  sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' sh "$pasta/resolv.conf" \
  "$programa" "$@"
