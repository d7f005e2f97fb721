# The Windows release: build target windows-package writes
# challenge-tray-<version>-windows-x64.zip into the build folder, holding the program, the licence
# and README.txt (a short guide for Windows users), side by side: unzipped into a folder of its
# own, that folder is the challenge folder. The texts get Windows line ends for Notepad.
set(CTRAY_PACKAGE_NAME challenge-tray-${PROJECT_VERSION}-windows-x64)
set(CTRAY_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${CTRAY_PACKAGE_NAME}.zip)
set(CTRAY_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${CTRAY_PACKAGE_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CTRAY_PACKAGE_DIR}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)

add_custom_command(
  OUTPUT ${CTRAY_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:challenge-tray> ${CTRAY_PACKAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CTRAY_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CTRAY_PACKAGE_DIR} ${CMAKE_COMMAND} -E tar cf
          ${CTRAY_PACKAGE_ZIP} --format=zip challenge-tray.exe LICENSE.txt README.txt
  DEPENDS challenge-tray ${CTRAY_PACKAGE_DIR}/README.txt ${CTRAY_PACKAGE_DIR}/LICENSE.txt
  COMMENT "Writing ${CTRAY_PACKAGE_NAME}.zip")
add_custom_target(windows-package DEPENDS ${CTRAY_PACKAGE_ZIP})
