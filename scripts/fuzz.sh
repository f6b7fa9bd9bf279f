#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz) and runs each one for a
# short while on a copy of its seed corpus (fuzz/corpus/<target>/), as many at
# once as there are cores. A crash, sanitizer report, leak or hang fails the
# run and its input is kept under build-fuzz/findings/. Without clang++ it
# skips and succeeds.
#   VEV_FUZZ_SECONDS    seconds per target (default 20; 0 skips)
#   VEV_FUZZ_BUILD_DIR  build folder (default build-fuzz)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${VEV_FUZZ_SECONDS:-20}"
build="${VEV_FUZZ_BUILD_DIR:-$root/build-fuzz}"

if [ "$seconds" = "0" ]; then
  echo "fuzz: skipped (VEV_FUZZ_SECONDS=0)"
  exit 0
fi
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: skipped, clang++ is not installed"
  exit 0
fi

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVEV_BUILD_FUZZ=ON -DVEV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="$build/findings"
mkdir -p "$findings"

run_target() {
  local target="$1"
  mkdir -p "$work/$target"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -r "$root/fuzz/corpus/$target/." "$work/$target/"
  else
    echo "fuzz: $target has no seed corpus (fuzz/corpus/$target), starting empty" >&2
  fi
  # A target's dictionary, when it has one, is fuzz/<target without _fuzz>.dict.
  local dict=()
  if [ -f "$root/fuzz/${target%_fuzz}.dict" ]; then
    dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
  fi
  # -timeout: one input running longer than this is a hang.
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$findings/$target-" "$work/$target" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}

running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status" 2>/dev/null || echo 1)" = "0" ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz: $target ok, $runs runs in ${seconds}s"
  else
    failed+=("$target")
    echo "fuzz: $target FAILED, log follows"
    tail -n 60 "$work/$target.log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}; inputs kept in $findings"
  exit 1
fi
