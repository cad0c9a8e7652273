# pduview: the capture viewer, SMPP PDUs from a file or standard input
# (binary, or hex text) to hex dumps and decoded records, or JSON.
add_executable(pduview
  ${CMAKE_CURRENT_LIST_DIR}/pduview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdu_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdu_json.cpp)
target_link_libraries(pduview PRIVATE tarvex tarvex_app_common)
target_compile_options(pduview PRIVATE -fno-exceptions -fno-rtti)
install(TARGETS pduview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
