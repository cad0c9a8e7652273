# The demo SMPP clients smsubmit and smbatch: everything but their
# submission step lives in one static library, which the tests link too.
# They run on the session engine and the event loop (tarvex_io).
find_package(LibXml2 REQUIRED)

add_library(tarvex_clients STATIC
  ${CMAKE_CURRENT_LIST_DIR}/client_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_attr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_hex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdu_watch.cpp)
target_include_directories(tarvex_clients PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarvex_clients PUBLIC tarvex tarvex_io tarvex_app_common LibXml2::LibXml2)
# With RTTI: the session derives from the event loop's handler classes,
# whose library checks them by their type information under UBSan.
target_compile_options(tarvex_clients PRIVATE -fno-exceptions)

foreach(client smsubmit smbatch)
  add_executable(${client} ${CMAKE_CURRENT_LIST_DIR}/${client}.cpp)
  target_link_libraries(${client} PRIVATE tarvex_clients)
  target_compile_options(${client} PRIVATE -fno-exceptions)
endforeach()

install(TARGETS smsubmit smbatch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
