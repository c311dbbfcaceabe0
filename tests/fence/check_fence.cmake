# cmake -DBUILD_DIR=... -DLIBRARIES="allegro;gl;..." -DOBJECTS="..." -P check_fence.cmake
# Builds each fence_probe_<library> and passes only if every one is stopped by its fence.
# A probe's object left from a build before the fence was in place would count as up to date (the
# build tool does not notice a header newly placed in front of the one it read), so it goes first.
# A compiler cache is blind to it too: it would hand back the earlier object.
file(REMOVE ${OBJECTS})
set(ENV{CCACHE_DISABLE} 1)
set(failures 0)
foreach(library IN LISTS LIBRARIES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target fence_probe_${library}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    message("FAIL: a target that names no platform library included ${library}'s header")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output MATCHES "may not include ${library}'s headers")
    message("FAIL: the ${library} probe failed, but not at the fence:\n${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message("${library}: fenced")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} librar(ies) not fenced")
endif()
