#!/bin/sh
# Checks the real cameras of this machine through the platform camera layer (V4L2): builds the
# checker in the test tree and runs it. KES_SYNTHETIC_CAMERA=1 adds the synthetic camera.
# Usage: tests/manual/check-camera.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[ -d build/test ] || cmake --preset test
cmake --build build/test --target camera_check
exec build/test/tests/manual/camera_check
