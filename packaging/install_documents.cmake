# Runs at install time (install(CODE) in install.cmake): the manual pages and the Debian changelog
# compressed as Debian wants them (gzip -9n: best compression, no name or time stamp inside), and
# the machine-readable copyright file made from LICENSE, then installed like any other file.
#
# In:  CTRAY_SOURCE_DIR, CTRAY_PACKAGING_DIR, CTRAY_STAGE_DIR (a scratch folder in the build tree),
#      CTRAY_MAINTAINER.

string(RANDOM LENGTH 16 stage_id)
set(stage "${CTRAY_STAGE_DIR}/${stage_id}")
file(MAKE_DIRECTORY "${stage}")
set(doc_dir "${CMAKE_INSTALL_PREFIX}/share/doc/challenge-tray")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(ctray_gzip source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${source} failed: ${failed}")
  endif()
endfunction()

foreach(page challenge-tray.1 challenge-tray-certbot-hook.1)
  ctray_gzip("${CTRAY_PACKAGING_DIR}/man/${page}" "${stage}/${page}.gz")
  file(INSTALL "${stage}/${page}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/man/man1"
    FILE_PERMISSIONS ${readable})
endforeach()

# A native package: its changelog is changelog.gz, not changelog.Debian.gz.
ctray_gzip("${CTRAY_PACKAGING_DIR}/debian/changelog" "${stage}/changelog.gz")
file(INSTALL "${stage}/changelog.gz" DESTINATION "${doc_dir}" FILE_PERMISSIONS ${readable})

# LICENSE's copyright line and its text as the licence paragraph: each line indented by one blank,
# an empty line as " .".
file(STRINGS "${CTRAY_SOURCE_DIR}/LICENSE" license_lines)
set(CTRAY_COPYRIGHT "")
set(CTRAY_LICENSE_TEXT "")
set(in_text OFF)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\([cC]\\) (.+)$")
    set(CTRAY_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Permission is hereby granted")
    set(in_text ON)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND CTRAY_LICENSE_TEXT " .\n")
    else()
      string(APPEND CTRAY_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
if(CTRAY_COPYRIGHT STREQUAL "" OR CTRAY_LICENSE_TEXT STREQUAL "")
  message(FATAL_ERROR "${CTRAY_SOURCE_DIR}/LICENSE has no 'Copyright (c) ...' line or no licence text")
endif()
string(REGEX REPLACE "\n$" "" CTRAY_LICENSE_TEXT "${CTRAY_LICENSE_TEXT}")
configure_file("${CTRAY_PACKAGING_DIR}/debian/copyright.in" "${stage}/copyright" @ONLY)
file(INSTALL "${stage}/copyright" DESTINATION "${doc_dir}" FILE_PERMISSIONS ${readable})

file(REMOVE_RECURSE "${stage}")
