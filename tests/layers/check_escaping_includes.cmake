# Runs the include check on src/ (must pass) and on a small tree with one include of each
# spelling that steps around the layers, by ".." or by an absolute path (must fail and name every
# one of them).
set(checker ${SOURCE_DIR}/tests/layers/no_escaping_includes.sh)
execute_process(COMMAND ${checker} ${SOURCE_DIR}/src RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "src/ has includes that step around the layers:\n${output}")
endif()

set(tree ${WORK_DIR}/escaping_includes)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/reminders/quoted.cpp "#include \"../db/db_state.h\"\n")
file(WRITE ${tree}/reminders/inner.h "#pragma once\n  #  include \"reminders/../db/db_state.h\"\n")
file(WRITE ${tree}/lib/angled.cpp "#include <../platform/linux/paths.h>\n")
file(WRITE ${tree}/lib/absolute.cpp "#include \"/usr/include/sqlite3.h\"\n")
file(WRITE ${tree}/db/absolute_angled.h "#pragma once\n#include </usr/include/sqlite3ext.h>\n")
file(WRITE ${tree}/db/next.h "#pragma once\n#include_next \"../lib/ipc_router.h\"\n")
file(WRITE ${tree}/lib/fine.cpp "#include \"db/db_state.h\"\n// #include \"../db/db_state.h\" in a comment\n#include \"lib/a..b.h\"\n")
execute_process(COMMAND ${checker} ${tree} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes that step around the layers:\n${output}")
endif()
foreach(file reminders/quoted.cpp reminders/inner.h lib/angled.cpp lib/absolute.cpp
             db/absolute_angled.h db/next.h)
  string(FIND "${output}" "${file}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name ${file}:\n${output}")
  endif()
endforeach()
string(FIND "${output}" "fine.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check named an include that stays inside the layers:\n${output}")
endif()
message("ok: src/ is clean and each kind of include around the layers is caught")
