#!/usr/bin/env bash
# The decoder process under fast presses, from the top folder after scripts/build:
#   bench/decoder_presses.sh [PRESSES] [MS] [STOPS]   (default 5000 presses of R, one every 5 ms)
# With STOPS=1 (the default) the decoder process is stopped and continued at random meanwhile;
# 0 leaves it alone (bench/decoder_presses.sh 10000 10 0: the 10,000-change soak). Passes when
# the decoder process that started the show still serves at the end; ctest runs 600 presses.
set -euo pipefail
cd "$(dirname "$0")/../build"
DOVA_PRESSES=${1:-5000} DOVA_PRESS_MS=${2:-5} DOVA_STOPS=${3:-1} SDL_VIDEODRIVER=dummy \
  tests/e2e/decoder_e2e --gtest_filter=Decoder.FastPressesWithASlowedDecoderKeepTheDecoderProcess
