# Builds each layer probe of the tree (see CMakeLists.txt here) and checks
# that an allowed include compiles and a forbidden one fails because its
# header is not found (any other failure is a failure of the test).
#   cmake -DTREE=<build tree> -DCASES=<probe|target|expect|header;...> -P check_layers.cmake
set(failed 0)
foreach(case IN LISTS CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 probe)
  list(GET fields 1 target)
  list(GET fields 2 expect)
  list(GET fields 3 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target ${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCH "${header}'?: No such file|'${header}' file not found" missing "${out}")
  if(expect STREQUAL "allowed" AND status EQUAL 0)
    message(STATUS "ok: ${target} compiles #include \"${header}\"")
  elseif(expect STREQUAL "forbidden" AND NOT status EQUAL 0 AND missing)
    message(STATUS "ok: ${target} cannot include \"${header}\"")
  else()
    message(STATUS "FAILED: ${target} with #include \"${header}\" (expected ${expect}, build status ${status}):\n${out}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the layers are not as the build should enforce them")
endif()
