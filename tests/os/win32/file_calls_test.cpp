// The file, path and error-text calls that the challenge handler stands on, as Windows gives
// them. Error texts are taken from the system at run time: they differ between Windows versions,
// languages and Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "os/error_text.h"
#include "os/executable_path.h"
#include "os/full_path.h"
#include "os/module_address.h"
#include "os/path_parts.h"
#include "os/read_only_file.h"
#include "tests/os/test_files.h"

namespace {

using os_test::TestFiles;

// The system's own text for a code, trimmed here independently of os::ErrorText.
std::string SystemText(DWORD code) {
  std::array<char, 256> buffer{};
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, buffer.data(), buffer.size(), nullptr);
  std::string text(buffer.data(), length);
  const std::size_t keep = text.find_last_not_of(std::string(" \t\r\n.", 5));
  text.erase(keep == std::string::npos ? 0 : keep + 1);
  return text;
}

TEST(ErrorText, IsTheSystemTextWithoutTrailingPeriodOrLineBreak) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                           ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME}) {
    SCOPED_TRACE(code);
    const std::string text = os::ErrorText(os::Error(static_cast<int>(code)));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, SystemText(code));
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), 32);
  }
}

TEST(ErrorText, IsEmptyWhenTheSystemHasNone) {
  EXPECT_EQ(os::ErrorText(os::Error(0x2FEDCBA9)), "");
}

TEST(SocketErrorText, GivesShortEnglishTexts) {
  EXPECT_EQ(os::SocketErrorText(os::Error(WSAEADDRINUSE)), "Address already in use.");
  EXPECT_EQ(os::SocketErrorText(os::Error(WSAECONNRESET)), "Connection reset by peer.");
  EXPECT_EQ(os::SocketErrorText(os::Error(WSAEMFILE)), "Too many open files.");
  EXPECT_EQ(os::SocketErrorText(os::Error(987654)), "Unknown error 987654");
}

TEST(PathParts, SplitsAfterTheLastBackslashOrColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"C:\\ct\\challenge-tray.exe", "C:\\ct\\", "challenge-tray.exe"},
      {"C:\\ct\\", "C:\\ct\\", ""},
      {"C:token", "C:", "token"},
      {"C:\\a:b", "C:\\a:", "b"},
      {"\\\\server\\share\\x", "\\\\server\\share\\", "x"},
      {"token", "", "token"},
      {"", "", ""},
      // "/" is no separator here.
      {"C:\\ct/token", "C:\\", "ct/token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(os::FolderOf(c.path), c.folder);
    EXPECT_EQ(os::FileNameOf(c.path), c.file);
  }
}

TEST(FullPath, ExpandsAsTheSystemDoes) {
  EXPECT_EQ(os::FullPath("C:\\ct\\..\\other\\.\\token"), "C:\\other\\token");
  EXPECT_EQ(os::FullPath("C:\\ct\\"), "C:\\ct\\");
  std::array<char, MAX_PATH> current{};
  const DWORD length = GetCurrentDirectoryA(current.size(), current.data());
  ASSERT_GT(length, 0u);
  std::string expected(current.data(), length);
  if (expected.back() != '\\') expected += '\\';
  EXPECT_EQ(os::FullPath("token"), expected + "token");
}

TEST(FullPath, LeavesAPathThatDoesNotFitUnchanged) {
  const std::string long_path = "C:\\" + std::string(300, 'x');
  EXPECT_EQ(os::FullPath(long_path), long_path);
}

TEST(ExecutablePath, IsTheRunningTestProgram) {
  const os::Result<std::string> found = os::ExecutablePath();
  ASSERT_TRUE(found) << os::ErrorText(found.Failure());
  const std::string& path = *found;
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path[1], ':') << path;
  EXPECT_EQ(path[2], '\\') << path;
  EXPECT_TRUE(path.ends_with("\\os_tests.exe")) << path;
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
}

TEST(ModuleAddress, NamesTheProgramAndSystemModules) {
  const auto own = reinterpret_cast<const void*>(&SystemText);
  const os::ModuleAddress program = os::ModuleAddressOf(own);
  EXPECT_EQ(program.module_file_name, "os_tests.exe");
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  EXPECT_EQ(program.offset, reinterpret_cast<std::uintptr_t>(own) - base);

  const auto system = reinterpret_cast<const void*>(&GetModuleHandleExA);
  const os::ModuleAddress kernel = os::ModuleAddressOf(system);
  EXPECT_FALSE(kernel.module_file_name.empty());
  EXPECT_EQ(kernel.module_file_name.find('\\'), std::string::npos);

  const os::ModuleAddress nowhere = os::ModuleAddressOf(nullptr);
  EXPECT_EQ(nowhere.module_file_name, "");
  EXPECT_EQ(nowhere.offset, 0u);
}

TEST(ReadOnlyFile, FolderIsRefusedWithAccessDenied) {
  TestFiles files;
  const os::Result<os::ReadOnlyFile> folder = os::ReadOnlyFile::Open(files.AddFolder(), 100);
  ASSERT_FALSE(folder) << "a folder was opened";
  EXPECT_EQ(folder.Failure(), os::Error(ERROR_ACCESS_DENIED));
  const os::Result<os::ReadOnlyFile> with_separator =
      os::ReadOnlyFile::Open(files.Folder(), 100);
  ASSERT_FALSE(with_separator);
  EXPECT_EQ(with_separator.Failure(), os::Error(ERROR_ACCESS_DENIED));
}

TEST(ReadOnlyFile, MissingFileGivesErrorTwoAndItsSystemText) {
  TestFiles files;
  const os::Result<os::ReadOnlyFile> missing =
      os::ReadOnlyFile::Open(files.Folder() + files.NewName(), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Failure(), os::Error(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(os::ErrorText(missing.Failure()), SystemText(ERROR_FILE_NOT_FOUND));
  const os::Result<os::ReadOnlyFile> no_folder =
      os::ReadOnlyFile::Open(files.Folder() + files.NewName() + "\\token", 100);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.Failure(), os::Error(ERROR_PATH_NOT_FOUND));
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A writer as editors and ACME clients write: write access, others may read and write.
HANDLE OpenForWriting(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ReadOnlyFile, WriterHoldingTheFileMakesTheOpenFailWithSharingViolation) {
  TestFiles files;
  const std::string path = files.AddFile("half");
  const Handle writer(OpenForWriting(path));
  ASSERT_TRUE(writer.Valid()) << GetLastError();
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(path, 100);
  ASSERT_FALSE(file) << "a file held by a writer was opened";
  EXPECT_EQ(file.Failure(), os::Error(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(os::ErrorText(file.Failure()), SystemText(ERROR_SHARING_VIOLATION));
}

TEST(ReadOnlyFile, NoWriterGetsInWhileTheFileIsHeld) {
  TestFiles files;
  const std::string path = files.AddFile("whole");
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(path, 100);
  ASSERT_TRUE(file) << os::ErrorText(file.Failure());
  const Handle writer(OpenForWriting(path));
  EXPECT_FALSE(writer.Valid()) << "a writer opened a file that a reader holds";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A reader that shares with other readers is no obstacle.
  const Handle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(reader.Valid()) << GetLastError();
}

TEST(ReadOnlyFile, DeviceNamesAreRefused) {
  TestFiles files;
  for (const std::string name : {"NUL", "nul", "NUL.txt", "CON", "COM1"}) {
    SCOPED_TRACE(name);
    const os::Result<os::ReadOnlyFile> device = os::ReadOnlyFile::Open(files.Folder() + name, 100);
    EXPECT_FALSE(device) << "a device was opened as a file";
  }
  const os::Result<os::ReadOnlyFile> nul = os::ReadOnlyFile::Open(files.Folder() + "NUL", 100);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.Failure(), os::Error(ERROR_INVALID_NAME));
}

}  // namespace
