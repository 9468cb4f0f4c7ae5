# Cross build for 32-bit ARM Linux (armhf) with Debian's g++-arm-linux-gnueabihf;
# programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)  # GoogleTest needs C too
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# No binfmt here: every program runs through the emulator, -L giving it the target's loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
