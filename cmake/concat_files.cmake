# Script mode: joins files into one, byte for byte, in the order given.
#   cmake "-DINPUTS=<file>|<file>|..." -DOUTPUT=<file> -P concat_files.cmake
# The output is rewritten only when its text changes, so an unchanged result recompiles nothing.
if(NOT INPUTS OR NOT OUTPUT)
  message(FATAL_ERROR "concat_files: INPUTS and OUTPUT are required")
endif()
string(REPLACE "|" ";" inputs "${INPUTS}")
file(WRITE "${OUTPUT}.tmp" "")
foreach(input IN LISTS inputs)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "concat_files: ${input} does not exist")
  endif()
  file(READ "${input}" text)
  file(APPEND "${OUTPUT}.tmp" "${text}")
endforeach()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
