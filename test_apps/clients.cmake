# The demo SMPP clients smsubmit and smbatch: everything but their
# submission step lives in one static library, which the tests link too.
find_package(LibXml2 REQUIRED)

add_library(tarvex_clients STATIC
  ${CMAKE_CURRENT_LIST_DIR}/client_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_attr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_hex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchange_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pack_and_send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recv_and_unpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smpp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp.cpp)
target_include_directories(tarvex_clients PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarvex_clients PUBLIC tarvex tarvex_app_common LibXml2::LibXml2)
target_compile_options(tarvex_clients PRIVATE -fno-exceptions -fno-rtti)

foreach(client smsubmit smbatch)
  add_executable(${client} ${CMAKE_CURRENT_LIST_DIR}/${client}.cpp)
  target_link_libraries(${client} PRIVATE tarvex_clients)
  target_compile_options(${client} PRIVATE -fno-exceptions -fno-rtti)
endforeach()

install(TARGETS smsubmit smbatch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
