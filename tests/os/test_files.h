#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os_test {

// Files with fresh names in the folder of the running test executable, removed again when the
// object goes. Only the os calls under test and the standard library are used, so the same
// helper serves every system.
class TestFiles {
 public:
  TestFiles();
  ~TestFiles();
  TestFiles(const TestFiles&) = delete;
  TestFiles& operator=(const TestFiles&) = delete;

  // The folder, ending in its separator.
  const std::string& Folder() const { return folder_; }
  // A fresh name, removed later whatever is made under it.
  std::string NewName();
  // A new file with this content; its full path.
  std::string AddFile(std::string_view content);
  // A new folder; its full path.
  std::string AddFolder();

 private:
  std::string folder_;
  std::string prefix_;
  int counter_ = 0;
  std::vector<std::string> made_;
};

}  // namespace os_test
