# cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.lua;b.lua;...> -P embed.cmake
# Writes the texts of the built-in Lua scripts into a C++ source, as byte arrays
# so that no character of a script needs escaping.
if(NOT OUTPUT OR NOT INPUTS)
  message(FATAL_ERROR "embed.cmake needs OUTPUT and INPUTS")
endif()

set(_body "")
set(_table "")
set(_index 0)
foreach(_in IN LISTS INPUTS)
  get_filename_component(_name ${_in} NAME)
  file(READ ${_in} _hex HEX)
  string(LENGTH "${_hex}" _hexlen)
  math(EXPR _len "${_hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  # Break the array into lines of 16 bytes (CMake's regex has no {n}).
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 _line)
  string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")
  string(APPEND _body "static const char s_script${_index}[] = {\n    ${_bytes}0x00};\n\n")
  string(APPEND _table "    {\"${_name}\", s_script${_index}, ${_len}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()

set(_text "// Generated from luabinding/scripts/*.lua by embed.cmake; do not edit.\n")
string(APPEND _text "#include \"scripts/builtinscripts.h\"\n\n")
string(APPEND _text "${_body}")
string(APPEND _text "const BuiltinScript g_builtinScripts[] = {\n${_table}};\n\n")
string(APPEND _text "const int g_builtinScriptCount = ${_index};\n")

# Only touch the output when it changes, so an unchanged script rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${_text}")
