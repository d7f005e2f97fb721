#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Makes uniquely named files in the folder of the running test executable (the folder the
// handler serves from) and removes them again when it goes.
class ChallengeFolder {
 public:
  ChallengeFolder();
  ~ChallengeFolder();
  ChallengeFolder(const ChallengeFolder&) = delete;
  ChallengeFolder& operator=(const ChallengeFolder&) = delete;

  // The folder, ending in "/".
  const std::string& Path() const { return folder_; }
  // A fresh name that nothing in the folder has yet; whatever is made under it is removed later.
  std::string NewName();
  // Writes a new file (or replaces one) and returns its name.
  std::string AddFile(std::string_view content);
  void WriteFile(const std::string& name, std::string_view content);
  // Replaces the file by a new one under the same name, as a writer that renames would.
  void ReplaceFile(const std::string& name, std::string_view content);
  void AddFolder(const std::string& name);
  void AddFifo(const std::string& name);
  void AddSymlink(const std::string& name, const std::string& target);
  // A listening Unix socket bound to the name; kept open until the folder object goes.
  void AddSocket(const std::string& name);
  // Reserves a name that is removed later without being made here.
  void Track(const std::string& name);

 private:
  std::string folder_;
  std::string prefix_;
  int counter_ = 0;
  std::vector<std::string> made_;  // removed in reverse order
  std::vector<int> sockets_;
};

}  // namespace test_support
