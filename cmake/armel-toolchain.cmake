# Cross build for Debian's armel (ARMv5TE, EABI, soft float) against the sysroot that
# scripts/arm-setup makes; programs run under qemu-user, which finds the ARM loader and
# libraries in that sysroot.
# Assumes: g++-arm-linux-gnueabi and qemu-user-static on the host; the sysroot's path in
# DOVA_ARMEL_SYSROOT (environment or cache), default /var/cache/dova/armel-sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(NOT DOVA_ARMEL_SYSROOT)
  if(DEFINED ENV{DOVA_ARMEL_SYSROOT})
    set(DOVA_ARMEL_SYSROOT $ENV{DOVA_ARMEL_SYSROOT})
  else()
    set(DOVA_ARMEL_SYSROOT /var/cache/dova/armel-sysroot)
  endif()
endif()
# try_compile re-reads this file in a fresh scope: hand the path on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DOVA_ARMEL_SYSROOT)

set(CMAKE_SYSROOT ${DOVA_ARMEL_SYSROOT})
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
# GCC notes that GCC 7.1 changed how 64-bit pairs are passed on ARM: all code here is built by
# one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# Build tools from the host; headers, libraries and packages only from the sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} ${DOVA_ARMEL_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  ${DOVA_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${DOVA_ARMEL_SYSROOT}/usr/share/pkgconfig)

# pxa250: an ARMv5TE core without VFP, the handheld's instruction set; qemu's default core
# (ARMv7 with VFP and NEON) would let an instruction the device lacks pass.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu pxa250 -L ${DOVA_ARMEL_SYSROOT})
