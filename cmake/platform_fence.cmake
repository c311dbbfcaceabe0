# Which targets may include the platform's libraries. Every compiled target of the build is fenced
# off from all of them unless it says otherwise with
#
#   beadsnake_fence(TARGET MAY_INCLUDE LIBRARY...)
#
# LIBRARY is one of the names in BEADSNAKE_PLATFORM_LIBRARIES. A target that calls nothing is
# fenced off from every one of them by beadsnake_fence_remaining(), which the top CMakeLists.txt
# calls once all folders are read: a new target is fenced without anyone having to remember it.
#
# The fence is a folder per library holding that library's entry headers, each an #error, placed
# in front of the target's include path (PRIVATE, so it never reaches the target's users). The
# libraries' own headers include one another by these names, so any path into a library passes
# through the fence.
set(BEADSNAKE_PLATFORM_LIBRARIES allegro gl freetype x11 png pulse)
set(BEADSNAKE_FENCE_HEADERS_allegro allegro5/allegro.h allegro5/base.h)
set(BEADSNAKE_FENCE_HEADERS_gl
    GL/gl.h GL/glext.h GL/glx.h GL/glcorearb.h GL/glu.h KHR/khrplatform.h EGL/egl.h GLES2/gl2.h
    GLES3/gl3.h)
set(BEADSNAKE_FENCE_HEADERS_freetype ft2build.h freetype/freetype.h)
set(BEADSNAKE_FENCE_HEADERS_x11
    X11/X.h X11/Xlib.h X11/Xfuncproto.h X11/Xutil.h X11/Xatom.h X11/keysym.h X11/XKBlib.h)
set(BEADSNAKE_FENCE_HEADERS_png png.h pngconf.h libpng16/png.h)
set(BEADSNAKE_FENCE_HEADERS_pulse
    pulse/pulseaudio.h pulse/simple.h pulse/cdecl.h pulse/version.h pulse/gccmacro.h)

set(BEADSNAKE_FENCE_DIR ${CMAKE_BINARY_DIR}/platform_fence)
foreach(library IN LISTS BEADSNAKE_PLATFORM_LIBRARIES)
  foreach(header IN LISTS BEADSNAKE_FENCE_HEADERS_${library})
    file(CONFIGURE OUTPUT ${BEADSNAKE_FENCE_DIR}/${library}/${header}
         CONTENT "#error \"${header}: this target may not include ${library}'s headers (see \
cmake/platform_fence.cmake)\"\n")
  endforeach()
endforeach()

function(beadsnake_fence target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MAY_INCLUDE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "beadsnake_fence(${target}): unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(library IN LISTS arg_MAY_INCLUDE)
    if(NOT library IN_LIST BEADSNAKE_PLATFORM_LIBRARIES)
      message(FATAL_ERROR "beadsnake_fence(${target}): '${library}' is none of "
                          "${BEADSNAKE_PLATFORM_LIBRARIES}")
    endif()
  endforeach()
  get_target_property(fenced ${target} BEADSNAKE_FENCED)
  if(fenced)
    message(FATAL_ERROR "beadsnake_fence(${target}): the target is fenced already")
  endif()
  set_target_properties(${target} PROPERTIES
    BEADSNAKE_FENCED TRUE
    BEADSNAKE_MAY_INCLUDE "${arg_MAY_INCLUDE}")
  set(fences)
  foreach(library IN LISTS BEADSNAKE_PLATFORM_LIBRARIES)
    if(NOT library IN_LIST arg_MAY_INCLUDE)
      list(APPEND fences ${BEADSNAKE_FENCE_DIR}/${library})
    endif()
  endforeach()
  if(fences)
    target_include_directories(${target} BEFORE PRIVATE ${fences})
  endif()
endfunction()

# Fences every compiled target not fenced yet, and writes the module table as built to
# <build>/module_table.md: each target's folder, what it may include and what it links.
function(beadsnake_fence_remaining)
  set(rows)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${folder})
    if(where STREQUAL "")
      set(where .)
    endif()
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(fenced ${target} BEADSNAKE_FENCED)
      if(NOT fenced)
        beadsnake_fence(${target})
      endif()
      get_target_property(allowed ${target} BEADSNAKE_MAY_INCLUDE)
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT allowed)
        set(allowed "-")
      endif()
      if(NOT links)
        set(links "-")
      endif()
      list(JOIN allowed ", " allowed)
      list(JOIN links ", " links)
      string(TOLOWER ${type} kind)
      list(APPEND rows "| `${where}` | `${target}` (${kind}) | ${allowed} | ${links} |\n")
    endforeach()
  endwhile()
  string(JOIN "" table
    "| folder | target | may include | links |\n|---|---|---|---|\n" ${rows})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/module_table.md CONTENT "${table}" @ONLY)
endfunction()
