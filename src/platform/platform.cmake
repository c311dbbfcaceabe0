# The Allegro-backed services: window and keys, drawing kit, sound, log, picture decoding.
pkg_check_modules(ALLEGRO REQUIRED IMPORTED_TARGET
  allegro-5 allegro_primitives-5 allegro_audio-5 allegro_acodec-5)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

# Picture decoding and the log need no display, so tests and fuzzers can use them alone.
add_library(png_image STATIC
  ${CMAKE_CURRENT_LIST_DIR}/png_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp)
target_include_directories(png_image PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(png_image PUBLIC regular_file PkgConfig::LIBPNG)

add_library(platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_kit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_renderer.cpp)
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(platform PUBLIC png_image font_face regular_file PkgConfig::ALLEGRO Threads::Threads)
