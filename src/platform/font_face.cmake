# The HUD font's CPU side: FreeType only, no display, so its tests run anywhere.
if(NOT TARGET PkgConfig::FREETYPE)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
endif()
add_library(font_face STATIC ${CMAKE_CURRENT_LIST_DIR}/font_face.cpp)
target_include_directories(font_face PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(font_face PRIVATE regular_file PkgConfig::FREETYPE)
