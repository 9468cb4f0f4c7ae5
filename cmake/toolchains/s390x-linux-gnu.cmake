# Cross build for s390x Linux with Debian's g++-s390x-linux-gnu; programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)  # GoogleTest needs C too
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# No binfmt here: every program runs through the emulator, -L giving it the target's loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
