// The server component as the program makes it, nothing set but its handler: the challenge
// handler on port 80 of every address.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "http/id_http_server.h"
#include "responder/challenge_handler.h"
#include "tests/support/exchange.h"
#include "tests/support/network_namespace.h"

namespace {

constexpr auto ChildTimeout = std::chrono::seconds(30);
constexpr int ChildSkipped = 77;

// The answer to one GET of "/" on 127.0.0.1:80.
std::string GetRootOnPort80() {
  return test_support::Exchange("127.0.0.1", 80, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                std::chrono::seconds(10));
}

// In the child: says what failed and ends it.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "in the namespace, expected: %s\n", what);
    _exit(1);
  }
}

// The component's own settings with the challenge handler, answering on port 80.
void ListenOnPort80() {
  http::TIdHTTPServer server;
  server.SetOnCommandGet([](http::TIdContext& context, http::TIdHTTPRequestInfo& request,
                            http::TIdHTTPResponseInfo& response) {
    responder::HandleChallengeRequest(context, request, response);
  });
  server.SetActive(true);
  const std::vector<http::Binding> addresses = server.ListeningAddresses();
  Require(addresses.size() == 1 || addresses.size() == 2, "one or two listening sockets");
  Require(addresses[0].IP == "0.0.0.0" && addresses[0].Port == 80, "first on 0.0.0.0 port 80");
  Require(addresses.size() == 1 || (addresses[1].IP == "::" && addresses[1].Port == 80),
          "second on :: port 80");
  const std::string answer = GetRootOnPort80();
  Require(answer.starts_with("HTTP/1.1 200 OK\r\n"), "200 on 127.0.0.1:80");
  Require(answer.find("\r\nAccess-Control-Max-Age: 86400\r\n") != std::string::npos,
          "the handler's headers on port 80");
  server.SetActive(false);
}

// Runs in a child process inside a network namespace of its own, so port 80 is free and
// nothing outside is touched. Exit code 0: passed; ChildSkipped: no right to make the namespace.
[[noreturn]] void ListenOnPort80InOwnNamespace() {
  if (!test_support::EnterOwnNetworkNamespace().empty()) {
    _exit(ChildSkipped);
  }
  try {
    ListenOnPort80();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "in the namespace: %s\n", failure.what());
    _exit(1);
  }
  _exit(0);
}

TEST(DefaultListener, ListensOnPort80OnEveryAddress) {
  const pid_t child = fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ListenOnPort80InOwnNamespace();
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + ChildTimeout;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the listener in the namespace did not finish";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == ChildSkipped) {
    GTEST_SKIP() << "cannot make a network namespace here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
