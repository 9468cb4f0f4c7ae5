# Run by the uninstall target: removes the files that the last whole install of the
# build in BUILD_DIR put in place, as its install_manifest.txt lists them, under the
# DESTDIR that install was given (install_destdir.txt); then OWN_FOLDER, gzpeek's own
# folder of docs, where that leaves it empty. Says what it removed; a file already
# gone is said and passed over.
#
#   cmake -DBUILD_DIR=DIR -DOWN_FOLDER=DIR -P GzpeekUninstall.cmake
set(manifest "${BUILD_DIR}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "gzpeek: nothing to uninstall: no ${manifest} (cmake --install writes it)")
endif()
set(destdir "")
if(EXISTS "${BUILD_DIR}/install_destdir.txt")
  file(READ "${BUILD_DIR}/install_destdir.txt" destdir)
endif()
if(destdir)
  message(STATUS "gzpeek: uninstalling what was installed with DESTDIR=${destdir}")
endif()
file(STRINGS "${manifest}" files)
foreach(file IN LISTS files)
  # CMake 3.25 writes the paths without DESTDIR; one already under it is taken as it
  # stands, so that either way the file goes once.
  string(FIND "${file}" "${destdir}" at)
  if(destdir AND NOT at EQUAL 0)
    set(file "${destdir}${file}")
  endif()
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    message(STATUS "Removed: ${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()
set(folder "${destdir}${OWN_FOLDER}")
if(IS_DIRECTORY "${folder}")
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(NOT left)
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed: ${folder}")
  endif()
endif()
