#!/usr/bin/env bash
# Runs every fuzz target for the given seconds, all at once, each over its
# seed corpus (fuzz/corpus/TARGET, never written) and a working corpus.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [WORK_DIR]
#   WORK_DIR keeps the grown corpora and any crash between runs; without it a
#   temporary directory is used and removed unless a target failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=$2
work=${3:-}
targets=()
for t in json_text records dispatch open_url launch_message assets release minisign pipe_frames; do
  [[ -x "$build/fuzz/fuzz_$t" ]] && targets+=("$t")
done

keep=1
if [[ -z "$work" ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-fuzz.XXXXXX")
  keep=0
fi

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -dict="$root/fuzz/$t.dict" -artifact_prefix="$work/$t/artifacts/" \
    "$work/$t/corpus" "$root/fuzz/corpus/$t" >"$work/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, no failure"
  else
    failed=1
    echo "fuzz $t: FAILED; log and input under $work/$t" >&2
    grep -E 'ERROR|fuzz check failed|SUMMARY|^  ' "$work/$t/log" | head -20 >&2 || true
  fi
done

if ((failed)); then
  exit 1
fi
((keep)) || rm -rf "$work"
