# pduview: the capture viewer, SMPP PDUs from a file or standard input
# (binary, or hex text) to hex dumps and decoded records, or JSON.
#
# Its readers of hex text are a library of their own, which needs nothing
# else: the unit tests and the fuzz target call them directly.
add_library(tarvex_hex_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/input_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_columns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hex_literals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hex_text.cpp)
target_include_directories(tarvex_hex_input PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(pduview
  ${CMAKE_CURRENT_LIST_DIR}/pduview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdu_json.cpp)
target_link_libraries(pduview PRIVATE tarvex tarvex_app_common tarvex_hex_input)
target_compile_options(pduview PRIVATE -fno-exceptions -fno-rtti)
install(TARGETS pduview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
