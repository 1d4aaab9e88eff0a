#!/usr/bin/env bash
# Builds the parsers' fuzz targets (clang, libFuzzer, ASan and UBSan) in build-fuzz and runs each for a
# bounded time, two at a time, starting from its seeds in tests/fuzz/seeds/<target> and from what earlier
# runs in this folder found. Any crash, hang, sanitizer report or broken invariant fails the run and
# names the input that reproduces it.
#   tests/fuzz/run.sh [--seconds N] [--jobs J] [targets...]   (default: 20 seconds each, 2 jobs, all)
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

seconds=20
jobs=2
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) echo "usage: tests/fuzz/run.sh [--seconds N] [--jobs J] [targets...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if ((${#targets[@]} == 0)); then
  for seeds in tests/fuzz/seeds/*/; do targets+=("$(basename "$seeds")"); done
fi

dir=build-fuzz
options=()
[[ -f $dir/CMakeCache.txt ]] || options+=(-G Ninja -DCMAKE_CXX_COMPILER=clang++)
command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Only the fuzz targets are built here; the program and its tests have their own folders.
export CCACHE_BASEDIR=$root
cmake -S . -B $dir "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENVARA_FUZZ=ON -DPENVARA_BUILD_TESTS=OFF \
  >/dev/null || exit 1
if ! cmake --build $dir --target penvara_fuzz -j"$(nproc)" >$dir/fuzz-build.log 2>&1; then
  tail -40 $dir/fuzz-build.log
  echo "fuzz: the targets do not build (all of it in $dir/fuzz-build.log)" >&2
  exit 1
fi

mkdir -p $dir/fuzz-logs
# A reproducer replays with the same binary: build-fuzz/tests/fuzz/fuzz_NAME FILE.
export UBSAN_OPTIONS=print_stacktrace=1
run() {
  local name=$1 corpus=$dir/fuzz-corpus/$1 findings=$dir/fuzz-findings/$1 dict=()
  mkdir -p "$corpus" "$findings"
  [[ -f tests/fuzz/dicts/$name.dict ]] && dict=(-dict="tests/fuzz/dicts/$name.dict")
  # libFuzzer keeps to the time itself; the outer limit only catches a fuzzer that stops answering.
  timeout --kill-after=10 $((seconds + 120)) "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$corpus" "tests/fuzz/seeds/$name" >"$dir/fuzz-logs/$name.log" 2>&1
}

report() {
  local name=$1 status=$2 log=$dir/fuzz-logs/$1.log
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -1)
  if ((status == 0)); then
    printf '%-14s passed  %10s runs  %s\n' "$name" "${runs:-?}" "$cov"
    return 0
  fi
  echo "$name FAILED (exit $status); the report, from $log:"
  grep -A40 -m1 -E '^==[0-9]+==|invariant broken|runtime error|ALARM|out-of-memory|deadly signal' "$log" | head -60
  local unit
  unit=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
  if [[ -n $unit ]]; then
    echo "reproducer: $unit"
    echo "replay it:  $dir/tests/fuzz/fuzz_$name $unit"
  else
    tail -20 "$log"
  fi
  return 1
}

passed=0
failed=0
declare -A running=()
finish() {
  local pid status
  wait -n -p pid "${!running[@]}"
  status=$?
  if report "${running[$pid]}" $status; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  unset "running[$pid]"
}
for name in "${targets[@]}"; do
  [[ -x $dir/tests/fuzz/fuzz_$name ]] || { echo "fuzz: no target $name" >&2; failed=$((failed + 1)); continue; }
  ((${#running[@]} < jobs)) || finish
  run "$name" &
  running[$!]=$name
done
while ((${#running[@]})); do finish; done

echo "fuzz targets: $passed passed, $failed failed"
((failed == 0))
