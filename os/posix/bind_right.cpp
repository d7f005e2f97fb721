#include "os/bind_right.h"

#include <cerrno>
#include <string_view>

#include "os/executable_path.h"

namespace os {

namespace {

// The path as one shell word: unchanged when it holds only characters no shell treats specially,
// otherwise in single quotes.
std::string ShellWord(std::string_view text) {
  constexpr std::string_view Plain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-,:@%";
  if (!text.empty() && text.find_first_not_of(Plain) == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

// Linux refuses ports below net.ipv4.ip_unprivileged_port_start (1024) with EACCES unless the
// process holds CAP_NET_BIND_SERVICE; a file capability on the program gives it to every start.
// The command sits on a line of its own, so that nothing appended to the text sticks to it.
std::optional<std::string> DescribeMissingBindRight(Error bind_failure, std::uint16_t port) {
  if (bind_failure.Code() != EACCES) return std::nullopt;
  const Result<std::string> program = ExecutablePath();
  const std::string program_word = program ? ShellWord(*program) : "<path of the program>";
  return "Permission denied: only root or a program with the cap_net_bind_service capability may "
         "use port " +
         std::to_string(port) +
         ". To give this program that right, run\n"
         "  sudo setcap cap_net_bind_service=+ep " +
         program_word +
         "\n"
         "once, and again after each rebuild or copy of the program.";
}

}  // namespace os
