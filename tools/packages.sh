# The Debian packages each command needs; sourced by tools/run, tools/test and tools/bench.
QUADFILL_BUILD_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland fonts-dejavu-core libmpfr-dev
                         libxcb1-dev)
QUADFILL_TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xdotool libx11-dev x11-utils twm weston)
QUADFILL_BENCH_PACKAGES=(libbenchmark-dev xvfb twm python3 weston qt6-wayland)
# Building and checking the Debian package: tools/package, and the package tests of tools/test.
QUADFILL_PACKAGE_PACKAGES=(dpkg-dev file fakeroot librsvg2-bin lintian desktop-file-utils appstream man-db)
QUADFILL_TEST_PACKAGES+=("${QUADFILL_PACKAGE_PACKAGES[@]}")
# tools/cross: cross compilers, qemu-user and wine for the aarch64, i686 and Windows builds; the
# arm64 libraries come from Debian multiarch (tools/cross adds the architecture).
QUADFILL_CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-i686-linux-gnu g++-mingw-w64-x86-64 qemu-user
                         wine wine64 libmpfr-dev:arm64 googletest)
