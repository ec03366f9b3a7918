# The Debian packages each command needs; sourced by tools/run, tools/test and tools/bench.
QUADFILL_BUILD_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-qpa-plugins fonts-dejavu-core)
QUADFILL_TEST_PACKAGES=(libgtest-dev libgmock-dev libmpfr-dev xvfb xdotool libx11-dev x11-utils twm)
QUADFILL_BENCH_PACKAGES=(libbenchmark-dev xvfb bc python3)
