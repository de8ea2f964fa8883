#!/usr/bin/env bash
# Right press to the first transition frame for 12 MP JPEGs, with and without the next picture
# prefetched, as a ratio from one run (the median of the repetitions when more than one); a
# 640x480 and a 12 MP JPEG through the decoder child and in-process as multiples of IMG_Load,
# and the child's own cost (the difference) as one; then peak memory
# in-process against the decoder child. Built by scripts/build; runs from any folder.
# Usage: bench/decoder.sh [repetitions, default 3] [build folder, default build/]
set -euo pipefail
build=${2:-$(dirname "$0")/../build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/decoder_bench" --benchmark_format=json --benchmark_repetitions="${1:-3}" \
  --benchmark_report_aggregates_only=true > "$out"
python3 - "$out" <<'PY'
import json, sys
# One repetition gives no aggregates, only the run itself.
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
        runs[b["run_name"]] = b["real_time"]
cold = runs["BM_RightToFirstFrame/0/2/real_time"]
warm = runs["BM_RightToFirstFrame/1/2/real_time"]
bare = runs["BM_RightToFirstFrame/1/0/real_time"]
print("Right to first frame: without prefetch %.1f ms, prefetched %.2f ms, ratio %.3f"
      % (cold, warm, warm / cold))
print("  of the prefetched change, %.2f ms come before the plug-in is loaded" % bare)
for size in ("640x480", "12mp"):
    child = runs["BM_ThroughTheChild/%s/real_time" % size]
    own = runs["BM_InProcess/%s/real_time" % size]
    alone = runs["BM_ImgLoad/%s/real_time" % size]
    print("%s JPEG through the decoder child %.2f ms, in-process %.2f ms, IMG_Load %.2f ms:"
          " child %.2fx IMG_Load, in-process %.2fx, the child's own cost %.2fx"
          % (size, child, own, alone, child / alone, own / alone, (child - own) / alone))
PY
"$build/bench/decoder_bench" --peak
