#!/usr/bin/env bash
# The Debian packages: cpack builds esteira_<version>-1_amd64.deb, esteira-sim_<version>-1_amd64.deb
# and their -dbgsym packages from this build; what each holds is checked (stripped programs,
# conffile, no ldconfig for the private folder, desktop entry, unit, man pages, copyright and
# changelog), they are unpacked into a scratch folder, and the programs run from there: --help
# and --version of each, esteira-db init of the demo database, a headless station on it that
# stops on SIGINT, and the plant's panel answering its JSON on loopback.
#   pacote_test.sh <build folder> <version>
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/esteira-pacote.XXXXXX")
station=
painel=
finish() {
  if [ -n "$station" ]; then kill -KILL "$station" 2>/dev/null || true; fi
  if [ -n "$painel" ]; then kill -KILL "$painel" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# has <grep arguments>: grep -q over the whole of standard input. A plain `| grep -q` stops reading
# at the first match, and under pipefail the writer's SIGPIPE would then fail the check.
has() {
  local input
  input=$(cat)
  grep -q "$@" <<<"$input"
}

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$scratch/out/esteira_${version}-1_amd64.deb
sim=$scratch/out/esteira-sim_${version}-1_amd64.deb
for f in "$deb" "$sim" "$scratch/out/esteira-dbgsym_${version}-1_amd64.ddeb" \
         "$scratch/out/esteira-sim-dbgsym_${version}-1_amd64.ddeb"; do
  [ -f "$f" ] || { ls "$scratch/out" >&2; fail "no $f"; }
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | has -x /etc/xdg/esteira/esteira.ini ||
  fail "esteira.ini is not a conffile"
for script in postinst postrm; do
  ! dpkg-deb --ctrl-tarfile "$deb" | tar -xO "./$script" | has ldconfig ||
    fail "$script calls ldconfig"
done
dpkg-deb -f "$deb" Description | has "libesteira.so" || fail "no extended description"
dpkg-deb -c "$deb" | has esteira-sim && fail "the station's package holds the simulators"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libpq5 libsqlite3 qt6-qpa-plugins libzint fonts-liberation; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
private=$root/usr/lib/esteira
dpkg-deb -x "$sim" "$root"
for f in esteira-host esteira-db esteira-painel esteira-sim libesteira.so libesteira-opc.so; do
  [ -f "$private/$f" ] || fail "$f not in usr/lib/esteira"
  file "$private/$f" | has ', stripped' || fail "$f not stripped"
done
for f in usr/share/esteira/schema/postgres/06_kesto_pcp.sql usr/share/esteira/schema/demo/demo.sql \
         usr/share/esteira/sim/opc/server.js usr/share/esteira/sim/opc/package.json \
         usr/share/applications/esteira.desktop usr/share/icons/hicolor/scalable/apps/esteira.svg \
         etc/xdg/esteira/esteira.ini lib/systemd/system/esteira@.service \
         lib/systemd/system/esteira-painel.service usr/share/man/man1/esteira-painel.1.gz \
         usr/share/man/man1/esteira-host.1.gz usr/share/man/man1/esteira-db.1.gz \
         usr/share/man/man1/esteira-sim.1.gz usr/share/doc/esteira/copyright \
         usr/share/doc/esteira/changelog.Debian.gz usr/share/doc/esteira-sim/copyright; do
  [ -f "$root/$f" ] || fail "$f missing"
done
grep -q '^Exec=esteira-host$' "$root/usr/share/applications/esteira.desktop" || fail "desktop Exec"
grep -q '^ExecStart=/usr/bin/esteira-host --headless .*--line %i --start$' \
  "$root/lib/systemd/system/esteira@.service" || fail "unit ExecStart"
grep -q '^Restart=on-failure$' "$root/lib/systemd/system/esteira@.service" || fail "unit Restart"
grep '^RestartPreventExitStatus=' "$root/lib/systemd/system/esteira@.service" | has -w 7 &&
  fail "the unit does not restart a line stopped with exit code 7"
grep -q '^ExecStart=/usr/bin/esteira-painel --database ${ESTEIRA_BANCO}$' \
  "$root/lib/systemd/system/esteira-painel.service" || fail "panel unit ExecStart"
! grep -v '^;' "$root/etc/xdg/esteira/esteira.ini" | has . || fail "esteira.ini not all comments"
# The private libraries are found through the programs' own run path, not the build's.
readelf -d "$private/libesteira.so" | has 'R.*PATH.*\$ORIGIN' || fail "libesteira.so run path"
! readelf -d "$private/esteira-host" | has "$build" || fail "run path names the build folder"

export QT_QPA_PLATFORM=offscreen
for p in esteira-host esteira-db esteira-painel esteira-sim; do
  "$root/usr/bin/$p" --help | has -- '--help' || fail "$p --help"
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
# The installed panel answers its JSON over the demo database, on loopback.
"$root/usr/bin/esteira-painel" --database "sqlite:$scratch/banco" --port 0 \
  >"$scratch/painel.out" 2>"$scratch/painel.err" &
painel=$!
for _ in $(seq 300); do
  grep -q '^Painel: http://127.0.0.1:' "$scratch/painel.out" && break
  kill -0 "$painel" 2>/dev/null || { cat "$scratch/painel.err" >&2; fail "panel ended"; }
  sleep 0.1
done
porta=$(sed -n 's|^Painel: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/painel.out")
[ -n "$porta" ] || { cat "$scratch/painel.err" >&2; fail "panel printed no address"; }
resposta=
for _ in $(seq 50); do
  resposta=$(python3 - "$porta" <<'PY' 2>/dev/null || true
import sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/api/painel", timeout=5) as r:
    print(r.read().decode())
PY
)
  printf '%s' "$resposta" | has '"erro":null' && break
  sleep 0.2
done
kill -TERM "$painel"
code=0
wait "$painel" || code=$?
painel=
[ "$code" = 0 ] || fail "panel exit $code on SIGTERM"
printf '%s' "$resposta" | has 'ESTEIRA 03 - TORFRESMA' || fail "panel JSON: $resposta"

echo "package $(basename "$deb"): ok; Depends: $depends"
