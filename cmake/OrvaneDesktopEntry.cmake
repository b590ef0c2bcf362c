# Install script: writes the player's menu entry once the prefix is known.
# Its Exec line names the installed program by absolute path, quoted and
# escaped as desktop entries ask, so that a prefix with spaces or quotes
# still starts the program.
#   ORVANE_DESKTOP_TEMPLATE  the entry with @ORVANE_DESKTOP_EXEC@ in its Exec line
#   ORVANE_DESKTOP_PROGRAM   the program, relative to the prefix or absolute
#   ORVANE_DESKTOP_DIR       the applications folder, likewise
#   ORVANE_DESKTOP_WORK      a folder of the build tree for the written entry

function(_orvane_in_prefix out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

_orvane_in_prefix(_program "${ORVANE_DESKTOP_PROGRAM}")
_orvane_in_prefix(_dir "${ORVANE_DESKTOP_DIR}")
if(_program MATCHES "[\r\n]")
  message(FATAL_ERROR "The install prefix holds a line break; no menu entry can name it: ${_program}")
endif()

# Inside double quotes, \ " ` and $ are escaped; the quoted argument's %
# is doubled; then the value as a whole escapes its backslashes.
set(_exec "${_program}")
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "\"" "\\\"" _exec "${_exec}")
string(REPLACE "`" "\\`" _exec "${_exec}")
string(REPLACE "$" "\\$" _exec "${_exec}")
set(_exec "\"${_exec}\"")
string(REPLACE "%" "%%" _exec "${_exec}")
string(REPLACE "\\" "\\\\" ORVANE_DESKTOP_EXEC "${_exec}")

# Installs into different prefixes may run side by side from one build tree.
string(MD5 _key "${_program}")
set(_entry "${ORVANE_DESKTOP_WORK}/${_key}/orvane-player.desktop")
configure_file("${ORVANE_DESKTOP_TEMPLATE}" "${_entry}" @ONLY)
file(INSTALL "${_entry}" DESTINATION "${_dir}")
