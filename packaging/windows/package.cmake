# The Windows release: build target windows-package writes
# challenge-tray-<version>-windows-x64.zip into the build folder. It holds one folder,
# challenge-tray-<version>/, with the program, the licence and README.txt (a short guide for
# Windows users) in it. Extracted, that folder is the challenge folder: loose files in the zip
# would land beside whatever already sits where it is extracted (often Downloads), all of it
# public on port 80 once the program starts. The texts get Windows line ends for Notepad.
set(CTRAY_PACKAGE_NAME challenge-tray-${PROJECT_VERSION}-windows-x64)
set(CTRAY_PACKAGE_FOLDER challenge-tray-${PROJECT_VERSION})
set(CTRAY_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${CTRAY_PACKAGE_NAME}.zip)
set(CTRAY_PACKAGE_ROOT ${CMAKE_BINARY_DIR}/package)
set(CTRAY_PACKAGE_DIR ${CTRAY_PACKAGE_ROOT}/${CTRAY_PACKAGE_FOLDER})

configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${CTRAY_PACKAGE_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CTRAY_PACKAGE_DIR}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)

# The files are named one by one, so nothing else that the folder may hold gets in.
add_custom_command(
  OUTPUT ${CTRAY_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:challenge-tray> ${CTRAY_PACKAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CTRAY_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CTRAY_PACKAGE_ROOT} ${CMAKE_COMMAND} -E tar cf
          ${CTRAY_PACKAGE_ZIP} --format=zip ${CTRAY_PACKAGE_FOLDER}/challenge-tray.exe
          ${CTRAY_PACKAGE_FOLDER}/LICENSE.txt ${CTRAY_PACKAGE_FOLDER}/README.txt
  DEPENDS challenge-tray ${CTRAY_PACKAGE_DIR}/README.txt ${CTRAY_PACKAGE_DIR}/LICENSE.txt
  COMMENT "Writing ${CTRAY_PACKAGE_NAME}.zip")
add_custom_target(windows-package DEPENDS ${CTRAY_PACKAGE_ZIP})
