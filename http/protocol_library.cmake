# The HTTP protocol code: reading requests, decoding targets, header lists, the method rule and
# writing answers. It makes no system call (no sockets, no threads, nothing of os/), so the fuzz
# targets, a project of their own (fuzz/CMakeLists.txt), build it too: both include this file,
# and the list of its files is here only.
add_library(ctray_http_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/answer_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/id_header_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/id_http_response_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/method_rule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_target.cpp)
get_filename_component(CTRAY_HTTP_PROTOCOL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
target_include_directories(ctray_http_protocol PUBLIC ${CTRAY_HTTP_PROTOCOL_ROOT})
