#!/usr/bin/env bash
# The Debian package: cpack builds esteira_<version>_amd64.deb from this build, it is unpacked
# into a scratch folder, and the programs run from there: --help and --version of each,
# esteira-db init of the demo database, and a headless station on it that stops on SIGINT.
#   pacote_test.sh <build folder> <version>
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/esteira-pacote.XXXXXX")
station=
finish() {
  if [ -n "$station" ]; then kill -KILL "$station" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$scratch/out/esteira_${version}_amd64.deb
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no $deb"; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libpq5 libsqlite3 qt6-qpa-plugins libzint fonts-liberation; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
private=$root/usr/lib/esteira
for f in esteira-host esteira-db esteira-sim libesteira.so libesteira-opc.so; do
  [ -f "$private/$f" ] || fail "$f not in usr/lib/esteira"
done
for f in usr/share/esteira/schema/postgres/06_kesto_pcp.sql usr/share/esteira/schema/demo/demo.sql \
         usr/share/esteira/sim/opc/server.js usr/share/esteira/sim/opc/package.json; do
  [ -f "$root/$f" ] || fail "$f missing"
done
# The private libraries are found through the programs' own run path, not the build's.
readelf -d "$private/libesteira.so" | grep -q 'R.*PATH.*\$ORIGIN' || fail "libesteira.so run path"
! readelf -d "$private/esteira-host" | grep -q "$build" || fail "run path names the build folder"

export QT_QPA_PLATFORM=offscreen
for p in esteira-host esteira-db esteira-sim; do
  "$root/usr/bin/$p" --help | grep -q -- '--help' || fail "$p --help"
  [ "$("$root/usr/bin/$p" --version)" = "$p $version" ] ||
    [ "$("$root/usr/bin/$p" --version | awk '{print $NF}')" = "$version" ] || fail "$p --version"
done

"$root/usr/bin/esteira-db" init --database "sqlite:$scratch/banco" --demo >/dev/null
[ -f "$scratch/banco/esteira.db" ] || fail "esteira-db init wrote no database"

"$root/usr/bin/esteira-host" --database "sqlite:$scratch/banco" --headless \
  >"$scratch/host.out" 2>"$scratch/host.err" &
station=$!
# Up once the library has opened the station and logged its first line.
for _ in $(seq 600); do
  [ -s "$scratch/host.out" ] && break
  kill -0 "$station" 2>/dev/null || { cat "$scratch/host.err" >&2; fail "station ended"; }
  sleep 0.1
done
[ -s "$scratch/host.out" ] || { cat "$scratch/host.err" >&2; fail "station logged nothing"; }
kill -INT "$station"
code=0
wait "$station" || code=$?
station=
[ "$code" = 0 ] || { cat "$scratch/host.out" "$scratch/host.err" >&2; fail "station exit $code"; }
grep -q "libesteira.so" "$scratch/host.err" && fail "library not loaded: $(cat "$scratch/host.err")"
echo "package $(basename "$deb"): ok; Depends: $depends"
