# pduview: the capture viewer, one SMPP PDU from a file to a hex dump and a
# decoded record.
add_executable(pduview ${CMAKE_CURRENT_LIST_DIR}/pduview.cpp)
target_link_libraries(pduview PRIVATE tarvex tarvex_path_option)
target_compile_options(pduview PRIVATE -fno-exceptions -fno-rtti)
install(TARGETS pduview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
