# The web page: the engine built to WebAssembly with emscripten, drawn
# through the ES renderer on WebGL, its sound mixed by libopenmpt built to
# WebAssembly (scripts/build-libopenmpt-wasm.sh). `make web` configures this
# with emcmake and puts the page in OMBRIXAL_WEB_OUT.
#
#   OMBRIXAL_OPENMPT_WASM  prefix of the WebAssembly libopenmpt (include/, lib/)
#   OMBRIXAL_CONTENT_FROM  the content the desktop build made (the archives,
#                          the soundtrack, the dialog's picture)
#   OMBRIXAL_WEB_OUT       where the page goes
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(OMBRIXAL_OPENMPT_WASM "" CACHE PATH "prefix of libopenmpt built to WebAssembly")
set(OMBRIXAL_CONTENT_FROM "" CACHE PATH "the desktop build's content folder")
set(OMBRIXAL_WEB_OUT ${CMAKE_BINARY_DIR}/page CACHE PATH "where the page goes")
if(NOT EXISTS ${OMBRIXAL_OPENMPT_WASM}/lib/libopenmpt.a)
  message(FATAL_ERROR "no WebAssembly libopenmpt in '${OMBRIXAL_OPENMPT_WASM}' (scripts/build-libopenmpt-wasm.sh makes it)")
endif()

set(WEB_DIRS base app music archive gfx math model fx scenes)
set(WEB_SOURCES)
foreach(dir ${WEB_DIRS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND WEB_SOURCES ${dir_sources})
endforeach()
list(REMOVE_ITEM WEB_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp)
list(APPEND WEB_SOURCES ${CMAKE_SOURCE_DIR}/platform/platform_web.cpp ${CMAKE_SOURCE_DIR}/platform/audio_web.cpp)

add_executable(ombrixal_web ${WEB_SOURCES})
set_target_properties(ombrixal_web PROPERTIES OUTPUT_NAME index SUFFIX ".js")
target_include_directories(ombrixal_web PRIVATE ${CMAKE_SOURCE_DIR} ${OMBRIXAL_OPENMPT_WASM}/include)
target_compile_options(ombrixal_web PRIVATE -Wall -Wextra -Wno-unused-parameter -O2)
target_compile_definitions(ombrixal_web PRIVATE OMBRIXAL_VERSION="${PROJECT_VERSION}")
set(WEB_EXPORTS _main _platWebLaunch _platWebAudioPump _ombrixalTestFrame _ombrixalTestUpdates
    _ombrixalTestAdvance _ombrixalTestAdvanceAt _ombrixalTestPixels _ombrixalTestStop _ombrixalRenders)
string(REPLACE ";" "," WEB_EXPORTS "${WEB_EXPORTS}")
target_link_options(ombrixal_web PRIVATE
  -O2
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_FUNCTIONS=${WEB_EXPORTS}
  -sEXPORTED_RUNTIME_METHODS=FS
  -sMODULARIZE=1 -sEXPORT_NAME=createOmbrixal)
target_link_libraries(ombrixal_web PRIVATE ${OMBRIXAL_OPENMPT_WASM}/lib/libopenmpt.a)

# The page: its own HTML, script, style and worklet, what emscripten made
# (the program, which page.js instantiates once per show), the content beside
# them (fetched by the page, not built into the code).
set(WEB_PAGE_FILES ${CMAKE_SOURCE_DIR}/platform/web/index.html ${CMAKE_SOURCE_DIR}/platform/web/page.js ${CMAKE_SOURCE_DIR}/platform/web/page.css
    ${CMAKE_SOURCE_DIR}/platform/web/audio.js)
set(WEB_CONTENT_FILES ${OMBRIXAL_CONTENT_FROM}/gltexture.mdf ${OMBRIXAL_CONTENT_FROM}/globject.mdf
    ${OMBRIXAL_CONTENT_FROM}/TARVO.XM ${OMBRIXAL_CONTENT_FROM}/dialog_picture.bmp)
add_custom_target(ombrixal_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBRIXAL_WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:ombrixal_web>/index.js $<TARGET_FILE_DIR:ombrixal_web>/index.wasm ${OMBRIXAL_WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE_FILES} ${WEB_CONTENT_FILES} ${OMBRIXAL_WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OMBRIXAL_CONTENT_FROM}/icons/ombrixal-32.png
          ${OMBRIXAL_WEB_OUT}/icon-32.png
  DEPENDS ombrixal_web ${WEB_PAGE_FILES} ${WEB_CONTENT_FILES} ${OMBRIXAL_CONTENT_FROM}/icons/ombrixal-32.png
  COMMENT "The page in ${OMBRIXAL_WEB_OUT}")
