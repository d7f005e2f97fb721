#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace program_test {

using namespace std::chrono_literals;
using test_support::ChildProcess;

constexpr std::uint16_t HttpPort = 80;

constexpr auto StartLimit = 15000ms;  // Qt's start on a busy CI machine included
constexpr auto ExitLimit = 10000ms;

constexpr const char* ChallengeToken = "Xq3-tok_EN9";
constexpr const char* KeyAuthorization = "Xq3-tok_EN9.kEy-AuTh_0rization";
constexpr const char* ChallengePath = "/.well-known/acme-challenge/Xq3-tok_EN9";

// The challenge's GET, as an authority sends it.
std::string ChallengeGet();
// The program's answer on 127.0.0.1 to ChallengeGet sent from `source_ip`, an address of this
// machine (an authority's own, apart from a flood's): read until the program closes, at most
// `limit`.
std::string ChallengeAnswerFrom(const std::string& source_ip, std::chrono::milliseconds limit);

// Sets loopback's MTU to a usual Ethernet one in this test's namespace: loopback's own would let
// far larger answers through at once.
void UseEthernetMtuOnLoopback();

// A launcher that runs a program as `user` (a user id) under the process limit `nproc`, or the
// one in force when it is empty, and an open-file limit of 4,096, with the right to bind port 80.
std::vector<std::string> AsUser(const std::string& user, const std::string& nproc);

// The real program: copies of its executable in a temporary folder, each in a challenge folder
// of its own with the challenge file beside it, started in this test's network namespace with an
// environment of our making (no desktop unless a test gives one, no session bus to autolaunch).
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh copy of the program; returns its path.
  std::string InstallCopy(const std::string& name);
  // A file of `bytes` bytes named `token` beside the copy at `program`.
  static void AddFileBeside(const std::string& program, const std::string& token,
                            std::size_t bytes);
  std::unique_ptr<ChildProcess> Start(const std::string& program,
                                      const std::vector<std::string>& extra_environment = {});
  // The same, with command-line arguments.
  std::unique_ptr<ChildProcess> StartWith(const std::string& program,
                                          const std::vector<std::string>& arguments);
  // The same, started by `launcher` (a command that runs the program given as its last argument).
  std::unique_ptr<ChildProcess> StartUnder(const std::vector<std::string>& launcher,
                                           const std::string& program);
  // What a copy wrote to standard output and standard error.
  std::string OutputOf(const std::string& program) const;
  // Fails the test unless the copy's answer for the challenge is the file's content.
  void ExpectServesChallenge(const std::string& ip) const;
  const std::string& Folder() const { return folder_; }

 private:
  std::unique_ptr<ChildProcess> Launch(const std::vector<std::string>& launcher,
                                       const std::string& program,
                                       const std::vector<std::string>& extra_environment,
                                       const std::vector<std::string>& arguments = {});

  std::string folder_;
};

// The real program against many clients of this test's process: their ends are descriptors here,
// so the open-file limit is raised first. The program that a test starts in `running_` is stopped
// at the end, if it still runs, and must have exited with 0.
class FloodedProgramTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string program_;
  std::unique_ptr<ChildProcess> running_;
};

}  // namespace program_test
