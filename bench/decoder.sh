#!/usr/bin/env bash
# Right press to the first transition frame for 12 MP JPEGs, with and without the next picture
# prefetched, as a ratio from one run; then peak memory in-process against the decoder child.
# Run from the build folder after scripts/build.
set -euo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
./bench/decoder_bench --benchmark_format=json --benchmark_repetitions="${1:-3}" \
  --benchmark_report_aggregates_only=true > "$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
cold = runs["BM_RightToFirstFrame/0/2/real_time_median"]
warm = runs["BM_RightToFirstFrame/1/2/real_time_median"]
bare = runs["BM_RightToFirstFrame/1/0/real_time_median"]
print("Right to first frame, median: without prefetch %.1f ms, prefetched %.2f ms, ratio %.3f"
      % (cold, warm, warm / cold))
print("  of the prefetched change, %.2f ms come before the plug-in is loaded" % bare)
PY
./bench/decoder_bench --peak
