# Builds gzpeek's MSI for one Windows architecture from an installed tree (gzpeek.exe
# and its three texts, as the zip holds them):
#
#   cmake -DSTAGE=DIR -DVERSION=X.Y.Z -DSYSTEM=win32|win64 -DMANUFACTURER=NAME
#         -DDESCRIPTION=TEXT -DOUTPUT=FILE.msi -P GzpeekMsi.cmake
#
# With -DBUILD_DIR=DIR instead of STAGE it installs that build tree first, stripped
# as CPack strips the zip's, so that the MSI holds the zip's very files.
#
# wixl builds the package from gzpeek.wxs.in; msibuild then adds the Environment table
# (the install folder at the end of the system PATH, removed again on uninstall) with
# the two actions that apply it, and the package code. The same inputs give the same
# bytes: the clock is frozen at SOURCE_DATE_EPOCH (faketime), the staged files carry
# that time too, and every code follows from the version, the architecture and, for
# the package code, the files the package holds.
cmake_minimum_required(VERSION 3.25)
foreach(input IN ITEMS VERSION SYSTEM MANUFACTURER DESCRIPTION OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "GzpeekMsi.cmake: -D${input}=... is missing")
  endif()
endforeach()

# Fixed for ever: Windows Installer knows every gzpeek, of either architecture, as one
# product by the upgrade code, so that installing one replaces the other and a machine
# has one gzpeek on its PATH; its files are one component per architecture.
set(msi_upgrade_code "5C0B3F52-8E61-4C5D-9A37-2F4E6B1D7A90")
set(component_code_win32 "0F6A2C8E-3D41-4B97-A5E2-7C9D1B4F3E26")
set(component_code_win64 "E84B1D37-92C6-4A5F-B0E8-3F7A6C2D9B15")
if(SYSTEM STREQUAL "win32")
  set(wixl_arch x86)
  set(msi_template "Intel;1033")  # the platform and language the package is for
  set(msi_program_files ProgramFilesFolder)
  set(msi_win64 no)
elseif(SYSTEM STREQUAL "win64")
  set(wixl_arch x64)
  set(msi_template "x64;1033")
  set(msi_program_files ProgramFiles64Folder)
  set(msi_win64 yes)
else()
  message(FATAL_ERROR "GzpeekMsi.cmake: SYSTEM is win32 or win64, not ${SYSTEM}")
endif()
set(msi_component_code "${component_code_${SYSTEM}}")
# A new version or architecture is a new product; the same version and architecture,
# the same product code.
string(UUID msi_product_code NAMESPACE "${msi_upgrade_code}" NAME "product ${VERSION} ${SYSTEM}"
  TYPE SHA1 UPPER)

include("${CMAKE_CURRENT_LIST_DIR}/GzpeekRequireTools.cmake")
gzpeek_require_tools("Building gzpeek's MSI"
  "wixl|builds the package (Debian package wixl)"
  "msibuild|adds the PATH entry to it (Debian package msitools)"
  "faketime|keeps its time stamps those of the sources (Debian package faketime)"
  "touch|stamps the staged files")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.sh"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

get_filename_component(output "${OUTPUT}" ABSOLUTE)
get_filename_component(work "${output}" DIRECTORY)
set(work "${work}/.${SYSTEM}-msi")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
if(DEFINED BUILD_DIR)
  # strip stamps gzpeek.exe with SOURCE_DATE_EPOCH, set above.
  set(msi_stage "${work}/stage")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${msi_stage}"
      --component gzpeek --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  include("${CMAKE_CURRENT_LIST_DIR}/GzpeekPackedExe.cmake")
  gzpeek_take_packed_exe("${msi_stage}/gzpeek.exe")
elseif(DEFINED STAGE)
  get_filename_component(msi_stage "${STAGE}" ABSOLUTE)
else()
  message(FATAL_ERROR "GzpeekMsi.cmake: -DBUILD_DIR=... or -DSTAGE=... is missing")
endif()
# Windows Installer takes one package code for one package, byte for byte: the code
# follows from the files it holds, so that a rebuild of the same files keeps it and
# another gzpeek.exe under the same version gets another.
set(msi_contents "package ${VERSION} ${SYSTEM}")
foreach(file IN ITEMS gzpeek.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
  if(NOT EXISTS "${msi_stage}/${file}")
    message(FATAL_ERROR "GzpeekMsi.cmake: ${msi_stage} lacks gzpeek.exe or one of its texts")
  endif()
  file(SHA256 "${msi_stage}/${file}" digest)
  string(APPEND msi_contents " ${file} ${digest}")
endforeach()
string(UUID msi_package_code NAMESPACE "${msi_upgrade_code}" NAME "${msi_contents}" TYPE SHA1 UPPER)
configure_file("${CMAKE_CURRENT_LIST_DIR}/gzpeek.wxs.in" "${work}/gzpeek.wxs" @ONLY)
# Tab-separated: the column names, their types, the table's name and key, one row.
file(WRITE "${work}/Environment.idt"
  "Environment\tName\tValue\tComponent_\n"
  "s72\tl255\tL255\ts72\n"
  "Environment\tEnvironment\n"
  # =: set on install, -: remove on uninstall, *: the system's variable; [~];...: append.
  "PATH\t=-*PATH\t[~];[INSTALLDIR]\tProgram\n")

# wixl's MajorUpgrade table with the upgrade row widened: 1 + 512 (migrate features,
# inclusive maximum) also removes the same version, that is the other architecture's
# gzpeek; a package's own product is never its own upgrade. wixl takes no
# AllowSameVersionUpgrades. 2, detect only, finds a newer one, which is refused.
file(WRITE "${work}/Upgrade.idt"
  "UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty\n"
  "s38\tS20\tS20\tS255\ti4\tS255\ts72\n"
  "Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\n"
  "{${msi_upgrade_code}}\t\t${VERSION}\t\t513\t\tWIX_UPGRADE_DETECTED\n"
  "{${msi_upgrade_code}}\t${VERSION}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n")

# Frozen at the sources' time, in UTC, for every stamp the tools write.
string(TIMESTAMP frozen "%Y-%m-%d %H:%M:%S" UTC)  # SOURCE_DATE_EPOCH, by CMake's rule
set(ENV{TZ} UTC)
execute_process(COMMAND "${gzpeek_tool_touch}" -d "@$ENV{SOURCE_DATE_EPOCH}"
    "${msi_stage}/gzpeek.exe" "${msi_stage}/README.txt" "${msi_stage}/LICENSE.txt"
    "${msi_stage}/THIRD-PARTY-NOTICES.txt"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "GzpeekMsi.cmake: ${msi_stage} lacks gzpeek.exe or one of its texts")
endif()
file(REMOVE "${output}")
execute_process(
  COMMAND "${gzpeek_tool_faketime}" -f "${frozen}" "${gzpeek_tool_wixl}" -a ${wixl_arch}
    -o "${output}" "${work}/gzpeek.wxs"
  WORKING_DIRECTORY "${msi_stage}"  # wixl takes the files' paths relative to it
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${gzpeek_tool_faketime}" -f "${frozen}" "${gzpeek_tool_msibuild}" "${output}"
    -i "${work}/Environment.idt"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -i "${work}/Upgrade.idt"
    -s "gzpeek ${VERSION} (${SYSTEM})" "${MANUFACTURER}" "${msi_template}" "{${msi_package_code}}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${work}")
message(STATUS "Built ${output}")
