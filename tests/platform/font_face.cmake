# The font's metrics, layout and atlas against FreeType's own answers for the game's typeface.
# The test reads the font through FreeType itself as well, to have something to compare with.
if(NOT TARGET PkgConfig::FREETYPE)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
endif()
add_executable(font_face_test ${CMAKE_CURRENT_LIST_DIR}/font_face_test.cpp)
target_link_libraries(font_face_test PRIVATE font_face PkgConfig::FREETYPE GTest::gtest_main)
target_compile_definitions(font_face_test PRIVATE
  BEADSNAKE_TEST_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf")
gtest_discover_tests(font_face_test)
