#!/usr/bin/env bash
# Demo: builds the program, starts a simulated MALVEN transmitter on a pseudo-terminal, pins it to a
# COM number in a throwaway settings folder and starts Qem Veltrano, which finds the device.
# Without a display it runs under xvfb-run and saves a screenshot of the main window once the
# device has been identified, printing the file's path.
# Usage: bash scripts/run.sh [screenshot.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target hartsim qem-veltrano >/dev/null

work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The simulated device prints its pseudo-terminal's path as its first line.
build/sim/hartsim >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
pty=""
for _ in $(seq 100); do
  pty=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$pty" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$pty" ] || { echo "hartsim did not report its pseudo-terminal" >&2; exit 1; }

# Settings of this run only: COM5 is the simulated device, and it is the stored port. It is stored
# as "05": the worker stores "5" after the first job that identified a device, so the change shows
# that the search and the Identification tab are done.
com=5
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Talvor"
settings="$XDG_CONFIG_HOME/Talvor/Veltrano.conf"
cat >"$settings" <<EOF
[Ports]
COM$com=$pty

[Settings]
COM=0$com
EOF
echo "Simulated MALVEN device on $pty as COM$com"

if [ -n "${DISPLAY:-}" ]; then
  build/app/qem-veltrano
  exit 0
fi

shot=$(realpath -m "${1:-$root/build/qem-veltrano-main-window.png}")
cat >"$work/shoot.sh" <<'EOF'
#!/usr/bin/env bash
settings=$1 com=$2 shot=$3
build/app/qem-veltrano &
app=$!
identified=no
for _ in $(seq 300); do
  kill -0 "$app" 2>/dev/null || { echo "qem-veltrano ended early" >&2; exit 1; }
  if grep -qx "COM=$com" "$settings"; then identified=yes; break; fi
  sleep 0.1
done
[ $identified = yes ] || echo "no device identified within 30 s; taking the screenshot anyway" >&2
sleep 1  # let the window repaint the last answers
window=$(xwininfo -root -tree 2>/dev/null | grep -m 1 '"Qem Veltrano V' | awk '{print $1}' || true)
import -window "${window:-root}" "$shot"
kill "$app"
wait "$app" 2>/dev/null || true
EOF
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/shoot.sh" "$settings" "$com" "$shot"
echo "$shot"
