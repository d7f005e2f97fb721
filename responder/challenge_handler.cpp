#include "responder/challenge_handler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/native_path.h"
#include "responder/challenge_file.h"
#include "responder/challenge_folder.h"

namespace responder {
namespace {

// RFC 8555, section 8.3; compared byte for byte, so the letter case counts.
constexpr std::string_view ChallengePrefix = "/.well-known/acme-challenge/";

// A token holding one of these would reach outside the challenge folder.
constexpr std::string_view RefusedTokenChars = "\\/:";

constexpr std::string_view AnyValue = "*";

struct EchoedHeader {
  std::string_view response_name;
  std::string_view request_name;
};

// Echoing what the browser asked for lets scripts of any origin read every answer.
constexpr EchoedHeader EchoedCorsHeaders[] = {
    {"Access-Control-Allow-Origin", "Origin"},
    {"Access-Control-Allow-Headers", "Access-Control-Request-Headers"},
    {"Access-Control-Allow-Methods", "Access-Control-Request-Method"},
};

struct FixedHeader {
  std::string_view name;
  std::string_view value;
};

constexpr FixedHeader FixedCorsHeaders[] = {
    {"Access-Control-Allow-Credentials", "true"},
    {"Access-Control-Expose-Headers", "WWW-Authenticate,Access-Control-Allow-Origin"},
    {"Access-Control-Max-Age", "86400"},
};

// The token of a challenge path, or nothing when the path is not one this handler serves.
std::optional<std::string_view> ChallengeToken(std::string_view decoded_path) {
  if (!decoded_path.starts_with(ChallengePrefix)) {
    return std::nullopt;
  }
  const std::string_view token = decoded_path.substr(ChallengePrefix.size());
  if (token.find_first_of(RefusedTokenChars) != std::string_view::npos) {
    return std::nullopt;
  }
  return token;
}

void ServeChallengeFile(const http::TIdContext& context, std::string_view token,
                        http::TIdHTTPResponseInfo& response) {
  os::NativePath path = ChallengeFolder();
  os::AppendText(path, token);
  response.BodyText = ReadChallengeFile(path, MaxChallengeFileBytes, &context);
  response.SetStatusCode(200);
}

void AddCorsHeaders(const http::TIdHTTPRequestInfo& request, http::TIdHTTPResponseInfo& response) {
  for (const EchoedHeader& header : EchoedCorsHeaders) {
    const std::string value = request.RequestHeaders.Value(header.request_name);
    response.CustomHeaders.SetValue(header.response_name, value.empty() ? AnyValue : value);
  }
  for (const FixedHeader& header : FixedCorsHeaders) {
    response.CustomHeaders.SetValue(header.name, header.value);
  }
}

}  // namespace

void HandleChallengeRequest(const http::TIdContext& context,
                            const http::TIdHTTPRequestInfo& request,
                            http::TIdHTTPResponseInfo& response) {
  if (const std::optional<std::string_view> token = ChallengeToken(request.DecodedPath)) {
    ServeChallengeFile(context, *token, response);
  }
  AddCorsHeaders(request, response);
}

}  // namespace responder
