# How challenge-tray installs, and the Debian package made from the same rules.
#
# The program serves challenge files from the folder that holds its executable, so the executable
# gets a folder of its own, <prefix>/lib/challenge-tray, which holds nothing else. Everything a
# user or a desktop reaches for lives outside it: a relative symlink in bin/ (the kernel resolves
# /proc/self/exe through it, so the real folder stays the challenge folder), the certbot hook, the
# menu entry, the opt-in autostart entry, the icon and a systemd service that is not enabled.
#
# Only the "program" component goes into the package, so install rules that other parts of the
# build may add (test frameworks, say) never end up in it.

set(CTRAY_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CTRAY_PROGRAM_DIR lib/challenge-tray)
set(CTRAY_ICON_SIZES_PX 16 32 48)

# First and last of the install: what `make uninstall` needs to take it all away again.
set(ctray_record_settings "
  set(CTRAY_RECORD_DIR [[${CMAKE_BINARY_DIR}/install-records]])
  set(CTRAY_PROGRAM_DIR [[${CTRAY_PROGRAM_DIR}]])
  set(CTRAY_ICON_SIZES_PX [[${CTRAY_ICON_SIZES_PX}]])")
install(CODE "${ctray_record_settings}
  set(CTRAY_RECORD_STEP before)
  include([[${CTRAY_PACKAGING_DIR}/install_record.cmake]])
  " COMPONENT program)

install(TARGETS challenge-tray RUNTIME DESTINATION ${CTRAY_PROGRAM_DIR} COMPONENT program)

# Relative, so it stays right under DESTDIR staging and inside the package.
set(ctray_link_dir ${CMAKE_BINARY_DIR}/packaging/bin)
file(MAKE_DIRECTORY ${ctray_link_dir})
file(CREATE_LINK ../${CTRAY_PROGRAM_DIR}/challenge-tray ${ctray_link_dir}/challenge-tray SYMBOLIC)
install(FILES ${ctray_link_dir}/challenge-tray DESTINATION bin COMPONENT program)

foreach(size IN LISTS CTRAY_ICON_SIZES_PX)
  set(icon ${CMAKE_SOURCE_DIR}/resources/icons/challenge-tray-${size}.png)
  if(NOT EXISTS ${icon})
    message(WARNING "${icon} is missing; the install will lack the ${size}px icon")
    continue()
  endif()
  install(FILES ${icon}
    DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME challenge-tray.png
    COMPONENT program)
endforeach()

# The hook and both entries name the installed location, which is only known at install time
# (`cmake --install --prefix`, CPack's /usr), so they are written then.
install(CODE "
  set(CTRAY_SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
  set(CTRAY_PACKAGING_DIR [[${CTRAY_PACKAGING_DIR}]])
  set(CTRAY_STAGE_DIR [[${CMAKE_BINARY_DIR}/packaging/staged]])
  set(CTRAY_PROGRAM_DIR [[${CTRAY_PROGRAM_DIR}]])
  include([[${CTRAY_PACKAGING_DIR}/install_located_files.cmake]])
  " COMPONENT program)

# The manual pages, the changelog and the copyright file, compressed or made from LICENSE then.
set(CTRAY_MAINTAINER
  "challenge-tray maintainers <maintainers@users.noreply.c-seed-b1024eb4.example>")
install(CODE "
  set(CTRAY_SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
  set(CTRAY_PACKAGING_DIR [[${CTRAY_PACKAGING_DIR}]])
  set(CTRAY_STAGE_DIR [[${CMAKE_BINARY_DIR}/packaging/staged]])
  set(CTRAY_MAINTAINER [[${CTRAY_MAINTAINER}]])
  include([[${CTRAY_PACKAGING_DIR}/install_documents.cmake]])
  " COMPONENT program)
install(CODE "${ctray_record_settings}
  set(CTRAY_RECORD_STEP after)
  include([[${CTRAY_PACKAGING_DIR}/install_record.cmake]])
  " COMPONENT program)

# The changelog's latest entry names the package's version too; the two must agree.
file(STRINGS ${CTRAY_PACKAGING_DIR}/debian/changelog ctray_changelog_head LIMIT_COUNT 1)
if(NOT ctray_changelog_head MATCHES "^challenge-tray \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${ctray_changelog_head}'; its latest "
                      "entry must be for version ${PROJECT_VERSION}")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME challenge-tray)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CTRAY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ACME HTTP-01 challenge responder in the notification area")
set(CPACK_PACKAGE_DESCRIPTION [[
challenge-tray answers the HTTP-01 challenges of an ACME certificate
authority on port 80, with the files in /usr/lib/challenge-tray, the
folder that holds the program; the bundled certbot hook writes them there.
It shows itself only as an icon in the notification area, whose menu has
one command, Quit. The package grants the program cap_net_bind_service,
so every user can start it and bind port 80 without root. Without a
desktop it runs as a sandboxed systemd service (challenge-tray.service),
which the package installs but does not enable.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps adds the Qt 6 and C++ runtime libraries the executable links; setcap is for
# the post-install step.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcap2-bin)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CTRAY_PACKAGING_DIR}/debian/postinst
                                       ${CTRAY_PACKAGING_DIR}/debian/prerm
                                       ${CTRAY_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
