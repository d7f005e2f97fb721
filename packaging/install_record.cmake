# Runs at install time (install(CODE) in install.cmake), first and last: keeps, for each place
# installed into from this build tree, the files installed and the folders the install made, so
# that `make uninstall` (packaging/uninstall) can take away all of it and nothing else. CMake's own
# manifest lists no folders, knows nothing of DESTDIR and is overwritten by any later install from
# the same tree (the tests', CPack's).
#
# In:  CTRAY_RECORD_STEP (before or after), CTRAY_RECORD_DIR (a folder in the build tree),
#      CTRAY_PROGRAM_DIR, CTRAY_ICON_SIZES_PX; after: CMAKE_INSTALL_MANIFEST_FILES (CMake's).
# Between the steps: ctray_record_folders_made.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/+$" "\\1" root "${root}")

# Every folder the install rules put a file into. A rule into another one fails the install below,
# so that this list cannot fall behind the rules.
set(destinations bin ${CTRAY_PROGRAM_DIR} lib/systemd/system share/applications
                 share/challenge-tray/autostart share/man/man1 share/doc/challenge-tray)
foreach(size IN LISTS CTRAY_ICON_SIZES_PX)
  list(APPEND destinations share/icons/hicolor/${size}x${size}/apps)
endforeach()
list(TRANSFORM destinations PREPEND "${root}/")

if(CTRAY_RECORD_STEP STREQUAL "before")
  # Each destination and those of its parents that do not exist yet: the folders this install makes.
  set(ctray_record_folders_made "")
  foreach(folder IN LISTS destinations)
    while(NOT IS_DIRECTORY "${folder}" AND NOT folder STREQUAL "/" AND NOT folder STREQUAL "")
      list(APPEND ctray_record_folders_made "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES ctray_record_folders_made)
  return()
endif()

set(files "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(folder "$ENV{DESTDIR}${file}" DIRECTORY)
  list(FIND destinations "${folder}" listed)
  if(listed EQUAL -1)
    message(FATAL_ERROR "${file} went into ${folder}, which packaging/install_record.cmake does "
                        "not list among the install's folders; add it there")
  endif()
  list(APPEND files "$ENV{DESTDIR}${file}")
endforeach()

# An earlier install into the same place made folders that this one found: they stay in the record.
string(SHA1 key "${root}")
set(record "${CTRAY_RECORD_DIR}/${key}.txt")
set(folders ${ctray_record_folders_made})
if(EXISTS "${record}")
  file(STRINGS "${record}" earlier)
  foreach(line IN LISTS earlier)
    if(line MATCHES "^file (.+)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^folder (.+)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES files)
list(REMOVE_DUPLICATES folders)

set(text "root ${root}\n")
foreach(file IN LISTS files)
  string(APPEND text "file ${file}\n")
endforeach()
foreach(folder IN LISTS folders)
  string(APPEND text "folder ${folder}\n")
endforeach()
file(WRITE "${record}" "${text}")
