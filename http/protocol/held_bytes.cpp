/*
 * Counts heap use from capacities rather than sizes, since spare room is allocated too; a
 * request's total sums its strings and its header list, which in turn sums its line array and each
 * line.
 */
#include "http/protocol/held_bytes.h"

namespace http {

std::size_t HeapBytesOfCapacity(std::size_t capacity) {
  // If 15 characters fit inside a string, capacity 15 counts 0 and capacity 31 counts 31 + 1 + 16
  // = 48.
  static const std::size_t inline_capacity = std::string().capacity();
  return capacity <= inline_capacity ? 0 : capacity + 1 + AllocationHeaderBytes;
}

std::size_t HeapBytesOfLineArray(std::size_t capacity) {
  return capacity == 0 ? 0 : capacity * sizeof(std::string) + AllocationHeaderBytes;
}

std::size_t HeapBytes(const TIdHeaderList& headers) {
  const std::vector<std::string>& lines = headers.Lines();
  std::size_t bytes = HeapBytesOfLineArray(lines.capacity());
  for (const std::string& line : lines) bytes += HeapBytes(line);
  return bytes;
}

std::size_t HeapBytes(const TIdHTTPRequestInfo& request) {
  return HeapBytes(request.Command) + HeapBytes(request.URI) + HeapBytes(request.Version) +
         HeapBytes(request.QueryParams) + HeapBytes(request.DecodedPath) +
         HeapBytes(request.RequestHeaders) + HeapBytes(request.RemoteIP);
}

}  // namespace http
