# The Debian packages each command needs; sourced by tools/run, tools/test and tools/bench.
QUADFILL_BUILD_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland fonts-dejavu-core libmpfr-dev
                         libxcb1-dev)
QUADFILL_TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xdotool libx11-dev x11-utils x11-xserver-utils twm openbox weston
                        dbus-daemon at-spi2-core)
QUADFILL_BENCH_PACKAGES=(libbenchmark-dev xvfb twm python3 weston qt6-wayland)
# Building and checking the Debian package: tools/package, and the package tests of tools/test.
QUADFILL_PACKAGE_PACKAGES=(dpkg-dev file fakeroot librsvg2-bin lintian desktop-file-utils appstream man-db)
QUADFILL_TEST_PACKAGES+=("${QUADFILL_PACKAGE_PACKAGES[@]}")
# tools/cross: cross compilers, qemu-user and wine for the aarch64, i686 and Windows builds; the
# arm64 libraries come from Debian multiarch (tools/ensure-architectures.sh adds the architecture).
QUADFILL_CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user libmpfr-dev:arm64
                         googletest)
# The Windows program, 32- and 64-bit: the MinGW-w64 compilers and binutils (windres, objdump),
# wine with wine32 from the i386 architecture (QUADFILL_WINDOWS_ARCHITECTURES) for the 32-bit
# program, the icon's tools (rsvg-convert, icotool), and the packages' (zip, makensis).
QUADFILL_WINDOWS_ARCHITECTURES=(i386)
QUADFILL_WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
                           binutils-mingw-w64-x86-64 wine wine64 wine32:i386 librsvg2-bin icoutils
                           zip unzip nsis)
# The Windows program's end-to-end tests under wine and its package tests belong to tools/test.
QUADFILL_TEST_PACKAGES+=("${QUADFILL_WINDOWS_PACKAGES[@]}")
# The WebAssembly build: Debian's emscripten (with its Node, or the Node already installed), and
# what tools/wasm-deps needs to build GMP and MPFR from Debian's source packages with it
# (dpkg-source, m4 and a native C compiler for GMP's generators, the libraries whose versions it
# takes). Debian 12 brings Node 18 with it; a machine with another Node package keeps that one.
QUADFILL_WASM_PACKAGES=(emscripten nodejs dpkg-dev m4 make gcc xz-utils libmpfr-dev cmake ninja-build)
