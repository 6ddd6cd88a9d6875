# Run by `cmake --install` (and by CPack): the wall service's units and its
# configuration, placed for the prefix given at install time rather than the
# one the build was configured with, so that `--prefix ~/.local` gives units
# that start ~/.local/bin/novud and a user unit where systemd looks for it.
# Set before: NOVU_UNIT_SOURCE_DIR, NOVU_CONFIG_SOURCE_DIR, NOVU_UNIT_WORK_DIR,
# NOVU_INSTALL_BINDIR (relative to the prefix).

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(NOVU_BINDIR "${prefix}/${NOVU_INSTALL_BINDIR}")
# /usr keeps its configuration in /etc, as GNUInstallDirs has it; any other
# prefix in its own etc/.
if(prefix STREQUAL "/usr")
  set(NOVU_CONFDIR "/etc/novu")
  set(user_units "${prefix}/lib/systemd/user")
else()
  set(NOVU_CONFDIR "${prefix}/etc/novu")
  # systemd's user manager reads $XDG_DATA_HOME/systemd/user and
  # $XDG_DATA_DIRS/systemd/user (~/.local/share, /usr/local/share), not a
  # prefix's lib/.
  set(user_units "${prefix}/share/systemd/user")
endif()

configure_file("${NOVU_UNIT_SOURCE_DIR}/novud.service.in" "${NOVU_UNIT_WORK_DIR}/system/novud.service" @ONLY)
configure_file("${NOVU_UNIT_SOURCE_DIR}/novud.user.service.in" "${NOVU_UNIT_WORK_DIR}/user/novud.service"
               @ONLY)
file(INSTALL "${NOVU_UNIT_WORK_DIR}/system/novud.service" DESTINATION "${prefix}/lib/systemd/system"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${NOVU_UNIT_WORK_DIR}/user/novud.service" DESTINATION "${user_units}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${NOVU_CONFIG_SOURCE_DIR}/walls.ini" "${NOVU_CONFIG_SOURCE_DIR}/novud.ini"
     DESTINATION "${NOVU_CONFDIR}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
