// The handler behind the real listener, on loopback sockets.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/id_http_server.h"
#include "tests/support/challenge_folder.h"
#include "tests/support/challenge_listener.h"
#include "tests/support/file_lock.h"
#include "tests/support/http_answer.h"

namespace {

using namespace std::string_literals;
using test_support::ChallengeFolder;
using test_support::FileLock;
using test_support::HttpAnswer;

constexpr auto ClientTimeout = std::chrono::seconds(20);

// Sends one request and reads until the server closes; every wait is bounded.
HttpAnswer Fetch(std::uint16_t port, const std::string& request) {
  return test_support::FetchAnswer("127.0.0.1", port, request, ClientTimeout);
}

HttpAnswer Get(std::uint16_t port, const std::string& target) {
  return Fetch(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

class ChallengeServer : public ::testing::Test {
 protected:
  void SetUp() override { port_ = test_support::StartChallengeListenerOnLoopback(server_); }
  void TearDown() override { server_.SetActive(false); }

  ChallengeFolder folder_;
  http::TIdHTTPServer server_;
  std::uint16_t port_ = 0;
};

const std::string Prefix = "/.well-known/acme-challenge/";

TEST_F(ChallengeServer, ServesTheFileWithCorsHeaders) {
  const std::string content = "token.thumbprint\0\xff\r\n"s;
  const std::string token = folder_.AddFile(content);
  const HttpAnswer answer = Get(port_, Prefix + token);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, content);
  EXPECT_NE(answer.head.find("\r\nContent-Length: " + std::to_string(content.size()) + "\r\n"),
            std::string::npos)
      << answer.head;
  EXPECT_TRUE(answer.head.ends_with(
      "\r\nAccess-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Headers: *\r\n"
      "Access-Control-Allow-Methods: *\r\n"
      "Access-Control-Allow-Credentials: true\r\n"
      "Access-Control-Expose-Headers: WWW-Authenticate,Access-Control-Allow-Origin\r\n"
      "Access-Control-Max-Age: 86400\r\n"))
      << answer.head;
}

TEST_F(ChallengeServer, HeadAndPostAreHandledLikeGet) {
  const std::string token = folder_.AddFile("same for every method");
  const std::string length = "\r\nContent-Length: 21\r\n";
  struct Case {
    const char* request_start;
    const char* body;
  };
  const Case cases[] = {
      {"GET ", "same for every method"},
      {"POST ", "same for every method"},
      {"HEAD ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_start);
    const HttpAnswer answer =
        Fetch(port_, c.request_start + Prefix + token +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_NE(answer.head.find(length), std::string::npos) << answer.head;
    EXPECT_NE(answer.head.find("\r\nAccess-Control-Max-Age: 86400\r\n"), std::string::npos);
  }
}

TEST_F(ChallengeServer, PercentEncodedPrefixIsDecodedByTheListener) {
  const std::string token = folder_.AddFile("decoded");
  const HttpAnswer answer = Get(port_, "/%2Ewell-known/acme%2Dchallenge/" + token);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "decoded");
}

TEST_F(ChallengeServer, MissingFileGets500WithTheMessageAndNoCorsHeaders) {
  const std::string token = folder_.NewName();
  const HttpAnswer answer = Get(port_, Prefix + token);
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body,
            "Cannot open file \"" + folder_.Path() + token + "\". No such file or directory");
  EXPECT_EQ(answer.head.find("Access-Control-"), std::string::npos) << answer.head;
}

TEST_F(ChallengeServer, ConcurrentReadersAreAllServed) {
  constexpr int Threads = 32;
  constexpr int RequestsPerThread = 4;
  std::string content(256 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<char>('A' + i % 26);
  }
  const std::string token = folder_.AddFile(content);
  // Another reader holds the file the whole time; readers never keep each other out.
  const FileLock other_reader(folder_.Path() + token, LOCK_SH);
  std::atomic<int> served{0};
  std::vector<std::string> failures(Threads);
  std::vector<std::thread> clients;
  for (int t = 0; t < Threads; ++t) {
    clients.emplace_back([&, t] {
      for (int r = 0; r < RequestsPerThread; ++r) {
        const HttpAnswer answer = Get(port_, Prefix + token);
        if (answer.status == 200 && answer.body == content) {
          ++served;
        } else {
          failures[t] = std::to_string(answer.status) + " " + answer.body.substr(0, 200);
        }
      }
    });
  }
  for (std::thread& client : clients) {
    client.join();
  }
  EXPECT_EQ(served.load(), Threads * RequestsPerThread);
  for (const std::string& failure : failures) {
    EXPECT_TRUE(failure.empty()) << failure;
  }
}

TEST_F(ChallengeServer, LockingWriterGets500UntilItLetsGo) {
  const std::string token = folder_.AddFile("written whole");
  {
    const FileLock writer(folder_.Path() + token, LOCK_EX);
    const HttpAnswer answer = Get(port_, Prefix + token);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "Cannot open file \"" + folder_.Path() + token +
                               "\". Resource temporarily unavailable");
    EXPECT_EQ(answer.head.find("Access-Control-"), std::string::npos) << answer.head;
  }
  const HttpAnswer answer = Get(port_, Prefix + token);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "written whole");
}

}  // namespace
