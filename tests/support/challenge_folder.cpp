#include "tests/support/challenge_folder.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {
namespace {

std::string OwnFolder() {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  return exe.substr(0, exe.rfind('/') + 1);
}

void Check(bool ok, const std::string& what) {
  if (!ok) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
  }
}

}  // namespace

ChallengeFolder::ChallengeFolder()
    : folder_(OwnFolder()), prefix_("ctray-test-" + std::to_string(getpid()) + "-") {}

ChallengeFolder::~ChallengeFolder() {
  for (const int fd : sockets_) {
    close(fd);
  }
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_ + *it, ignored);
  }
}

std::string ChallengeFolder::NewName() {
  std::string name = prefix_ + std::to_string(++counter_);
  made_.push_back(name);
  return name;
}

void ChallengeFolder::Track(const std::string& name) {
  made_.push_back(name);
}

std::string ChallengeFolder::AddFile(std::string_view content) {
  std::string name = NewName();
  WriteFile(name, content);
  return name;
}

void ChallengeFolder::WriteFile(const std::string& name, std::string_view content) {
  std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  Check(static_cast<bool>(out), "write " + name);
}

void ChallengeFolder::ReplaceFile(const std::string& name, std::string_view content) {
  const std::string temporary = name + ".new";
  Track(temporary);
  WriteFile(temporary, content);
  Check(rename((folder_ + temporary).c_str(), (folder_ + name).c_str()) == 0, "rename " + name);
}

void ChallengeFolder::AddFolder(const std::string& name) {
  Check(mkdir((folder_ + name).c_str(), 0755) == 0, "mkdir " + name);
}

void ChallengeFolder::AddFifo(const std::string& name) {
  Check(mkfifo((folder_ + name).c_str(), 0644) == 0, "mkfifo " + name);
}

void ChallengeFolder::AddSymlink(const std::string& name, const std::string& target) {
  Check(symlink(target.c_str(), (folder_ + name).c_str()) == 0, "symlink " + name);
}

void ChallengeFolder::AddSocket(const std::string& name) {
  const std::string path = folder_ + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error("socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(fd >= 0, "socket");
  sockets_.push_back(fd);
  Check(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0,
        "bind " + name);
  Check(listen(fd, 1) == 0, "listen " + name);
}

}  // namespace test_support
