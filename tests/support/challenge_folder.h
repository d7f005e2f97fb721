#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Makes uniquely named files in the folder of the running test executable (the folder the
// challenge handler serves from) and removes them again when it goes. Only the os calls and the
// standard library are used, so the same helper serves the tests of every system.
class ChallengeFolder {
 public:
  ChallengeFolder();
  ~ChallengeFolder();
  ChallengeFolder(const ChallengeFolder&) = delete;
  ChallengeFolder& operator=(const ChallengeFolder&) = delete;

  // The folder, ending in its separator.
  const std::string& Path() const { return folder_; }
  // A fresh name that nothing in the folder has yet; whatever is made under it is removed later.
  std::string NewName();
  // Writes a new file and returns its name.
  std::string AddFile(std::string_view content);
  // Writes a file under the name, or rewrites it in place.
  void WriteFile(const std::string& name, std::string_view content);
  // Replaces the file by a new one under the same name, as a writer that renames would.
  void ReplaceFile(const std::string& name, std::string_view content);
  // Makes a new, empty folder and returns its name.
  std::string AddFolder();
  void AddSymlink(const std::string& name, const std::string& target);
  // Reserves a name that is removed later without being made here.
  void Track(const std::string& name);

 private:
  std::string folder_;
  std::string prefix_;
  int counter_ = 0;
  std::vector<std::string> made_;  // removed in reverse order
};

}  // namespace test_support
