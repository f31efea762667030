# Run by `cmake --install`: writes the desktop entry for the installed program, whose full path
# is known only now (a prefix given to `cmake --install --prefix` holds too), and installs it so
# install_manifest.txt lists it.
# Needs QUORVANE_ENTRY_TEMPLATE, QUORVANE_ENTRY_WORK (a folder of the build tree), BINDIR, DATADIR.
set(program "${CMAKE_INSTALL_PREFIX}/${BINDIR}/quorvane")

# A string value of a desktop entry: a backslash, and the characters that would end or break the
# line, written as escapes.
function(entry_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The program as one quoted argument of Exec, as the start-at-login entry writes it: inside the
# quotes `"`, backquote, `$` and backslash take a backslash, every `%` is doubled (no field code),
# and then the whole is a string value.
set(argument "${program}")
string(REPLACE "\\" "\\\\" argument "${argument}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" argument "${argument}")
endforeach()
string(REPLACE "%" "%%" argument "${argument}")
entry_string("\"${argument}\"" exec)
entry_string("${program}" try_exec)

file(READ "${QUORVANE_ENTRY_TEMPLATE}" entry)
string(REPLACE "@QUORVANE_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@QUORVANE_TRY_EXEC@" "${try_exec}" entry "${entry}")
file(MAKE_DIRECTORY "${QUORVANE_ENTRY_WORK}")
file(WRITE "${QUORVANE_ENTRY_WORK}/com.quorvane.desktop.desktop" "${entry}")
# file(INSTALL) adds DESTDIR and records the file in install_manifest.txt.
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DATADIR}/applications" TYPE FILE
  FILES "${QUORVANE_ENTRY_WORK}/com.quorvane.desktop.desktop")
