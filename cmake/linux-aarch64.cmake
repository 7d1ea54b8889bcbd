# Cross-builds for 64-bit ARM Linux (Debian's arm64) with Debian's crossbuild-essential-arm64,
# against the :arm64 libraries installed beside the machine's own (make package-arm64 does this in
# a Debian system of its own, tools/arm64.sh). Programs the build or CTest runs, such as the icon's
# padding and the unit tests, run under qemu-user, which finds the arm64 loader and libraries in
# Debian's multiarch folders, where an arm64 machine has them. The emulator is the one program,
# with no argument, as CMake 4.3's test discovery (Debian testing) runs it. Debian 12's
# qemu-user-static names it qemu-aarch64-static; testing's qemu-user, which has taken that package's
# place, qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
find_program(STARQUILL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${STARQUILL_QEMU_AARCH64}")
