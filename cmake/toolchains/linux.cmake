# A Linux build for the machine of machines.txt that GZPEEK_MACHINE names (its
# Debian architecture), with Debian's compilers for its triplet; without one, for this
# machine. A machine with an emulator is cross-compiled, its programs run under it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GZPEEK_MACHINE)  # try_compile reads this file too
if(GZPEEK_MACHINE)
  include("${CMAKE_CURRENT_LIST_DIR}/../GzpeekMachine.cmake")
  gzpeek_machine_facts("${GZPEEK_MACHINE}" machine)
  set(CMAKE_C_COMPILER "${machine_TRIPLET}-gcc")  # GoogleTest needs C too
  set(CMAKE_CXX_COMPILER "${machine_TRIPLET}-g++")
  if(machine_EMULATOR)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR "${machine_PROCESSOR}")
    # No binfmt here: every program runs through the emulator, -L giving it the loader.
    set(CMAKE_CROSSCOMPILING_EMULATOR "${machine_EMULATOR}" -L "/usr/${machine_TRIPLET}")
  endif()
endif()
