# quorvel as a web page. site/ holds everything a static server needs: index.html,
# quorvel.js, quorvel.wasm and quorvel.data (the font).
set(QV_SITE "${PROJECT_BINARY_DIR}/site")
add_executable(quorvel "${PROJECT_SOURCE_DIR}/src/app/web/web_main.cpp")
target_link_libraries(quorvel PRIVATE qv_app)
set_target_properties(quorvel PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${QV_SITE}")
if(NOT QV_WEB_FONT OR NOT EXISTS "${QV_WEB_FONT}")
  message(FATAL_ERROR "QV_WEB_FONT must name the interface's font file")
endif()
target_link_options(quorvel PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  "-sEXPORTED_FUNCTIONS=_main,_qv_dump,_qv_stage,_qv_first_frame_ms,_qv_startup,_qv_storage_pending,_qv_locate,_qv_web_get,_qv_web_answer,_qv_fetch_answer,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8"
  "--preload-file=${QV_WEB_FONT}@/font/ui.ttf")
set_property(TARGET quorvel APPEND PROPERTY LINK_DEPENDS "${QV_WEB_FONT}")
add_custom_command(TARGET quorvel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${PROJECT_SOURCE_DIR}/src/app/web/index.html" "${QV_SITE}/index.html")
