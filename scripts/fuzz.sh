#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds (default
# 60), keeping what they find in build-fuzz/corpus. Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]
# A failure stops the run with its input saved as build-fuzz/crash-* (or leak-*, timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
bash scripts/deps.sh
cmake -S . -B build-fuzz -DVELTRANO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  seeds="tests/fuzz/seeds/$t"
  mkdir -p "$corpus"
  [ -d "$seeds" ] || seeds=""
  log="build-fuzz/$t.log"
  echo "== $t: ${seconds} s"
  status=0
  QT_QPA_PLATFORM=offscreen "build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus" $seeds >"$log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units|^Done|ERROR|SUMMARY' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$log"
    echo "== $t found a failure: its input is saved in build-fuzz/"
    exit 1
  fi
done
