# Runs at install time (install(CODE) in install.cmake): writes the files that must name the
# installed location (the hook, the menu and autostart entries, the systemd unit), then installs
# them like any other file (DESTDIR, manifest, CPack staging).
#
# In:  CTRAY_SOURCE_DIR, CTRAY_PACKAGING_DIR, CTRAY_STAGE_DIR (a scratch folder in the build tree),
#      CTRAY_PROGRAM_DIR (the program's folder, relative to the prefix).
# CMAKE_INSTALL_PREFIX is the prefix on the target machine here: DESTDIR is never part of it, and
# CPack's Debian generator stages through DESTDIR with the prefix /usr.

set(program_dir "${CMAKE_INSTALL_PREFIX}/${CTRAY_PROGRAM_DIR}")
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/challenge-tray")
# The hook quotes the folder in single quotes, the entries' Exec key and the unit's ExecStart would
# need escaping.
if(CMAKE_INSTALL_PREFIX MATCHES "['\" \\\\%$`]")
  message(FATAL_ERROR "challenge-tray cannot be installed under '${CMAKE_INSTALL_PREFIX}': "
                      "the prefix must not hold blanks, quotes, backslashes, '%', '$' or '`'")
endif()

# A stage of its own, as a test may install from the same build tree to another prefix meanwhile.
string(RANDOM LENGTH 16 stage_id)
set(stage "${CTRAY_STAGE_DIR}/${stage_id}")

# The certbot hook: its built-in default folder becomes the installed program folder.
set(hook_source "${CTRAY_SOURCE_DIR}/contrib/certbot-hook")
file(READ "${hook_source}" hook)
string(FIND "${hook}" "\ndefault_dir=''\n" default_at)
if(default_at EQUAL -1)
  message(FATAL_ERROR "${hook_source} has no line default_dir='' to point at the installed folder")
endif()
string(REPLACE "\ndefault_dir=''\n" "\ndefault_dir='${program_dir}'\n" hook "${hook}")
file(WRITE "${stage}/challenge-tray-certbot-hook" "${hook}")
file(INSTALL "${stage}/challenge-tray-certbot-hook"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/bin"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)

# The menu entry and the autostart entry start the program through its launcher.
set(CTRAY_LAUNCHER "${launcher}")
configure_file("${CTRAY_PACKAGING_DIR}/challenge-tray.desktop.in"
  "${stage}/applications/challenge-tray.desktop" @ONLY)
configure_file("${CTRAY_PACKAGING_DIR}/challenge-tray-autostart.desktop.in"
  "${stage}/autostart/challenge-tray.desktop" @ONLY)
file(INSTALL "${stage}/applications/challenge-tray.desktop"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL "${stage}/autostart/challenge-tray.desktop"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/share/challenge-tray/autostart")

# The service runs the program itself, not the launcher: systemd wants the real path, and the
# folder it names is the one the program serves from.
set(CTRAY_PROGRAM "${program_dir}/challenge-tray")
configure_file("${CTRAY_PACKAGING_DIR}/challenge-tray.service.in"
  "${stage}/systemd/challenge-tray.service" @ONLY)
file(INSTALL "${stage}/systemd/challenge-tray.service"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${stage}")
