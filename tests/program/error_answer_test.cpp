// The error answer of the real program, for a token that carries markup.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/program/program_fixture.h"
#include "tests/support/exchange.h"
#include "tests/support/wait_until_listening.h"

namespace program_test {
namespace {

using namespace test_support;

TEST_F(ProgramTest, MarkupInAMissingTokenComesBackEscaped) {
  const std::string program = InstallCopy("one");
  auto running = Start(program);
  ASSERT_TRUE(WaitUntilListening("127.0.0.1", HttpPort, StartLimit)) << OutputOf(program);

  const std::string answer = Exchange(
      "127.0.0.1", HttpPort,
      "GET /.well-known/acme-challenge/%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E&amp HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n\r\n");
  const std::string folder = std::filesystem::path(program).parent_path().string();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 500 Internal Server Error\r\n")) << answer;
  EXPECT_NE(answer.find("\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"), std::string::npos);
  EXPECT_TRUE(answer.ends_with("\r\n\r\nCannot open file \"" + folder +
                               "/&lt;img src=x onerror=alert(1)&gt;&amp;amp\". "
                               "No such file or directory"))
      << answer;

  running->Signal(SIGTERM);
  EXPECT_EQ(running->WaitForExit(ExitLimit), 0) << OutputOf(program);
}

}  // namespace
}  // namespace program_test
