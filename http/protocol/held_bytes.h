#pragma once

#include <cstddef>
#include <string>

#include "http/protocol/id_header_list.h"
#include "http/protocol/id_http_request_info.h"

namespace http {

// What records of requests and answers hold on the heap, so that it can be counted against what
// a server allows. A string holds nothing while its text fits inside it, else its capacity, the
// terminating NUL and the allocator's header of each block.
inline constexpr std::size_t AllocationHeaderBytes = 16;

std::size_t HeapBytesOfCapacity(std::size_t capacity);
inline std::size_t HeapBytes(const std::string& text) {
  return HeapBytesOfCapacity(text.capacity());
}
// The array of a header list that has room for `capacity` lines.
std::size_t HeapBytesOfLineArray(std::size_t capacity);
// Its lines and the array that holds them.
std::size_t HeapBytes(const TIdHeaderList& headers);
std::size_t HeapBytes(const TIdHTTPRequestInfo& request);

}  // namespace http
