// Decodes arbitrary request targets and checks the bounds of the decoding: the pieces never grow
// beyond what the target can spell, and the query and fragment never leak into the path.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/protocol/request_target.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);

  const std::string decoded = http::PercentDecode(target);
  // "%uXXXX" (six characters) gives at most three bytes; nothing else grows.
  Require(decoded.size() <= target.size());
  Require(http::Utf8ToLatin1(decoded).size() <= decoded.size());

  const std::string path = http::DecodedPathOf(target);
  // At most one "/" is put before what follows an authority.
  Require(path.size() <= target.size() + 1);
  const bool plain_ascii = target.find_first_of("%?#:\\") == std::string_view::npos &&
                           std::all_of(target.begin(), target.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 128; });
  if (plain_ascii) {
    // Nothing to decode, cut, turn or convert: the path is the target.
    Require(path == target);
  }
  // The query is cut before decoding: whatever follows a "?" cannot change the path.
  if (const auto question = target.find('?'); question != std::string_view::npos) {
    Require(path == http::DecodedPathOf(target.substr(0, question)));
    Require(http::TargetQuery(target) == target.substr(question + 1));
  }
  return 0;
}
