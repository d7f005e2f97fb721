// The floor: what one challenge request costs with one new thread per connection, as
// challenge-tray has, and nothing else. It does the per-connection work that challenge-tray must
// do, in the plainest way: accept; a new detached thread with challenge-tray's connection stack
// size; read the request up to its blank line; read the program's own path; open the token's file
// beside it, take a shared lock, size, read and close it; format the Date; send the answer in one
// call; shut down and close. No limits, no error pages, no bookkeeping: a benchmark reference, not
// a server.
//
//   floor-server <port>
// The challenge folder is the folder that holds this executable, as for challenge-tray.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "http/connection_stack.h"
#include "http/server_settings.h"

namespace {

// challenge-tray's backlog and connection stack size are those of its server.
const http::ServerSettings ProgramSettings;
constexpr std::size_t RequestBufferBytes = 8192;
constexpr std::string_view ChallengePrefix = "/.well-known/acme-challenge/";

std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0) return {};
  const std::string_view program(path, static_cast<std::size_t>(length));
  return std::string(program.substr(0, program.rfind('/') + 1));
}

bool ReadFile(const std::string& path, std::string& content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  const bool read_whole =
      flock(fd, LOCK_SH | LOCK_NB) == 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      (content.resize(static_cast<std::size_t>(status.st_size)),
       pread(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()));
  close(fd);
  return read_whole;
}

std::string DateHeader() {
  char text[64];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &utc);
  return text;
}

// The same header block challenge-tray sends for a challenge.
std::string AnswerHead(int status, std::size_t body_size) {
  return std::string(status == 200 ? "HTTP/1.1 200 OK\r\n"
                                   : "HTTP/1.1 500 Internal Server Error\r\n") +
         "Connection: close\r\n"
         "Content-Type: text/html; charset=ISO-8859-1\r\n"
         "Content-Length: " +
         std::to_string(body_size) + "\r\n" + DateHeader() +
         "Access-Control-Allow-Origin: *\r\n"
         "Access-Control-Allow-Headers: *\r\n"
         "Access-Control-Allow-Methods: *\r\n"
         "Access-Control-Allow-Credentials: true\r\n"
         "Access-Control-Expose-Headers: WWW-Authenticate,Access-Control-Allow-Origin\r\n"
         "Access-Control-Max-Age: 86400\r\n"
         "\r\n";
}

// The request target of a request that has arrived up to its blank line; empty when the
// connection ended first.
std::string ReadRequestTarget(int fd) {
  char buffer[RequestBufferBytes];
  std::size_t filled = 0;
  while (filled < sizeof buffer) {
    const ssize_t got = recv(fd, buffer + filled, sizeof buffer - filled, 0);
    if (got <= 0) return {};
    filled += static_cast<std::size_t>(got);
    const std::string_view request(buffer, filled);
    if (request.find("\r\n\r\n") == std::string_view::npos) continue;
    const std::size_t start = request.find(' ') + 1;
    return std::string(request.substr(start, request.find(' ', start) - start));
  }
  return {};
}

void* ServeConnection(void* argument) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
  const std::string target = ReadRequestTarget(fd);
  if (target.rfind(ChallengePrefix, 0) == 0) {
    std::string body;
    const bool found = ReadFile(ProgramFolder() + target.substr(ChallengePrefix.size()), body);
    if (!found) body.clear();
    const std::string head = AnswerHead(found ? 200 : 500, body.size());
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {body.data(), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    (void)sendmsg(fd, &message, MSG_NOSIGNAL);
  }
  shutdown(fd, SHUT_WR);
  close(fd);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 8081;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, ProgramSettings.ListenQueue) != 0) {
    std::perror("floor-server");
    return 1;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, http::ConnectionStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  for (;;) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    pthread_t thread;
    if (pthread_create(&thread, &attributes, ServeConnection,
                       reinterpret_cast<void*>(static_cast<std::intptr_t>(connection))) != 0) {
      close(connection);
    }
  }
}
