#!/usr/bin/env bash
# Keeps the benchmark working: builds it and runs it once on the smallest size. It fails when a
# conversion's output differs from zlib's; its times are printed, never judged.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/bench.sh --sizes 1 --repetitions 1
