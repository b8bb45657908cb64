# The Windows installer, plexor-odbc.nsi, built with Debian's makensis from
# the DLLs of the cross build (setup/windows, built into build/windows by the
# test windows.cross_build):
#   cmake --build build --target windows_installer
# writes build/packages/plexor-odbc-VERSION-x64-setup.exe. Included from
# packaging/CMakeLists.txt, for its driver and package names.
find_program(PLEXOR_MAKENSIS makensis)
if(NOT PLEXOR_MAKENSIS)
  message(WARNING "makensis not found (Debian: nsis): the Windows installer and its Wine test are left out")
  return()
endif()

set(PLEXOR_WINDOWS_DRIVER_DLL "${PROJECT_BINARY_DIR}/windows/plexorodbc.dll" CACHE FILEPATH
    "The driver DLL the Windows installer packages")
set(PLEXOR_WINDOWS_SETUP_DLL "${PROJECT_BINARY_DIR}/windows/plexor_setup.dll" CACHE FILEPATH
    "The setup DLL (ConfigDSN) the Windows installer packages")
# A program that loads the driver DLL given as its argument and calls its entry
# points (exit status 0 when they answered): the Wine test runs it on the
# installed driver, as the registry names it. The cross build's driver_harness.exe
# does so when given no steps.
set(PLEXOR_WINDOWS_DRIVER_HARNESS "${PROJECT_BINARY_DIR}/windows/driver_harness.exe" CACHE FILEPATH
    "A Windows program that loads the driver DLL it is given")
set(plexor_installer_script "${CMAKE_CURRENT_LIST_DIR}/plexor-odbc.nsi")
set(plexor_installer_icon "${PROJECT_SOURCE_DIR}/setup/windows/plexor.ico")
# The Debian package's copyright line is the installer's too.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../copyright" plexor_copyright REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: " "Copyright " plexor_copyright "${plexor_copyright}")
set(plexor_installer_name "${PLEXOR_PACKAGE}-${PROJECT_VERSION}-x64-setup.exe")

# makensis writing to OUTFILE an installer of DRIVER and SETUP (warnings fail
# it, as in the C++ build).
function(plexor_installer_command result driver setup outfile)
  set(${result} "${PLEXOR_MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
      "-DVERSION=${PROJECT_VERSION}" "-DDRIVER_NAME=${PLEXOR_DRIVER_NAME}" "-DICON=${plexor_installer_icon}"
      "-DCOPYRIGHT=${plexor_copyright}"
      "-DDRIVER_DLL=${driver}" "-DSETUP_DLL=${setup}" "-DOUTFILE=${outfile}" "${plexor_installer_script}"
      PARENT_SCOPE)
endfunction()

set(plexor_installer "${PROJECT_BINARY_DIR}/packages/${plexor_installer_name}")
plexor_installer_command(plexor_installer_build
  "${PLEXOR_WINDOWS_DRIVER_DLL}" "${PLEXOR_WINDOWS_SETUP_DLL}" "${plexor_installer}")
add_custom_command(OUTPUT "${plexor_installer}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packages"
  COMMAND ${plexor_installer_build}
  DEPENDS "${PLEXOR_WINDOWS_DRIVER_DLL}" "${PLEXOR_WINDOWS_SETUP_DLL}" "${plexor_installer_script}"
          "${plexor_installer_icon}"
  VERBATIM)
add_custom_target(windows_installer DEPENDS "${plexor_installer}")

# The Wine test's installer (tests/windows) is built in a folder of its own,
# never over the one above.
set(plexor_test_installer "${CMAKE_CURRENT_BINARY_DIR}/windows-test/${plexor_installer_name}")
set(plexor_test_driver "${PLEXOR_WINDOWS_DRIVER_DLL}")
plexor_installer_command(plexor_test_installer_build
  "${plexor_test_driver}" "${PLEXOR_WINDOWS_SETUP_DLL}" "${plexor_test_installer}")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/windows-test")
set(PLEXOR_WINDOWS_TEST_INSTALLER_BUILD ${plexor_test_installer_build} PARENT_SCOPE)
set(PLEXOR_WINDOWS_TEST_INSTALLER_ENVIRONMENT
    "PLEXOR_INSTALLER=${plexor_test_installer}" "PLEXOR_INSTALLER_DRIVER=${plexor_test_driver}"
    "PLEXOR_INSTALLER_SETUP=${PLEXOR_WINDOWS_SETUP_DLL}" "PLEXOR_DRIVER_NAME=${PLEXOR_DRIVER_NAME}"
    "PLEXOR_VERSION=${PROJECT_VERSION}" "PLEXOR_DRIVER_HARNESS=${PLEXOR_WINDOWS_DRIVER_HARNESS}"
    PARENT_SCOPE)
