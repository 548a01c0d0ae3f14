#!/usr/bin/env bash
# Sets up the machine, builds, and runs the main job.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DSYMTOEP_BUILD_TESTS=OFF -DSYMTOEP_BUILD_BENCH=OFF
./build/apps/symtoep slice --matrix kms:4000:0.5 --max 200
