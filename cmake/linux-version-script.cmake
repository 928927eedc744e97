# Turns the plug-in's export list (host/exports.def) into a linker version
# script, so the Linux build exports the same eight names and nothing else.
file(STRINGS "${DEF_FILE}" lines)
set(names "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  if(name STREQUAL "" OR name STREQUAL "EXPORTS")
    continue()
  endif()
  string(APPEND names "    ${name};\n")
endforeach()
file(WRITE "${OUT_FILE}" "{\n  global:\n${names}  local: *;\n};\n")
