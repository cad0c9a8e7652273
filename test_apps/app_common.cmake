# What the programs (the round-trip driver, pduview and the clients) share:
# their command line (one file path and -h), the separator line, the "Error
# in" line of a library call, dump texts sized to what they show, hex digits
# and pasted hex text, the header's big-endian integers (wire_be32.h), and
# the one helper that reads the field lists (record_fields.h).
add_library(tarvex_app_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/hex_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_option.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_fields.cpp)
target_include_directories(tarvex_app_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarvex_app_common PUBLIC tarvex)
target_compile_options(tarvex_app_common PRIVATE -fno-exceptions -fno-rtti)
