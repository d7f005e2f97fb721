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
#include "os/native_path.h"
#include "os/path_parts.h"
#include "os/read_only_file.h"
#include "tests/support/challenge_folder.h"
#include "tests/support/device_names.h"

namespace {

using test_support::ChallengeFolder;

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
  EXPECT_EQ(os::FullPath(os::NativePathOf("C:\\ct\\..\\other\\.\\token")), "C:\\other\\token");
  EXPECT_EQ(os::FullPath(os::NativePathOf("C:\\ct\\")), "C:\\ct\\");
  std::array<char, MAX_PATH> current{};
  const DWORD length = GetCurrentDirectoryA(current.size(), current.data());
  ASSERT_GT(length, 0u);
  std::string expected(current.data(), length);
  if (expected.back() != '\\') expected += '\\';
  EXPECT_EQ(os::FullPath(os::NativePathOf("token")), expected + "token");
}

TEST(FullPath, LeavesAPathThatDoesNotFitUnchanged) {
  const std::string long_path = "C:\\" + std::string(300, 'x');
  EXPECT_EQ(os::FullPath(os::NativePathOf(long_path)), long_path);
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

  const os::Result<os::NativePath> folder = os::ExecutableFolder();
  ASSERT_TRUE(folder) << os::ErrorText(folder.Failure());
  EXPECT_EQ(*folder, os::NativePathOf(os::FolderOf(path)));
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
  ChallengeFolder files;
  const os::Result<os::ReadOnlyFile> folder =
      os::ReadOnlyFile::Open(os::NativePathOf(files.Path() + files.AddFolder()), 100);
  ASSERT_FALSE(folder) << "a folder was opened";
  EXPECT_EQ(folder.Failure(), os::Error(ERROR_ACCESS_DENIED));
  const os::Result<os::ReadOnlyFile> with_separator =
      os::ReadOnlyFile::Open(os::NativePathOf(files.Path()), 100);
  ASSERT_FALSE(with_separator);
  EXPECT_EQ(with_separator.Failure(), os::Error(ERROR_ACCESS_DENIED));
}

TEST(ReadOnlyFile, MissingFileGivesErrorTwoAndItsSystemText) {
  ChallengeFolder files;
  const os::Result<os::ReadOnlyFile> missing =
      os::ReadOnlyFile::Open(os::NativePathOf(files.Path() + files.NewName()), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Failure(), os::Error(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(os::ErrorText(missing.Failure()), SystemText(ERROR_FILE_NOT_FOUND));
  const os::Result<os::ReadOnlyFile> no_folder =
      os::ReadOnlyFile::Open(os::NativePathOf(files.Path() + files.NewName() + "\\token"), 100);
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
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A writer as editors and ACME clients write: write access, others may read and write.
HANDLE OpenForWriting(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ReadOnlyFile, WriterHoldingTheFileMakesTheOpenFailWithSharingViolation) {
  ChallengeFolder files;
  const std::string path = files.Path() + files.AddFile("half");
  const Handle writer(OpenForWriting(path));
  ASSERT_TRUE(writer.Valid()) << GetLastError();
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_FALSE(file) << "a file held by a writer was opened";
  EXPECT_EQ(file.Failure(), os::Error(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(os::ErrorText(file.Failure()), SystemText(ERROR_SHARING_VIOLATION));
}

TEST(ReadOnlyFile, NoWriterGetsInWhileTheFileIsHeld) {
  ChallengeFolder files;
  const std::string path = files.Path() + files.AddFile("whole");
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(os::NativePathOf(path), 100);
  ASSERT_TRUE(file) << os::ErrorText(file.Failure());
  const Handle writer(OpenForWriting(path));
  EXPECT_FALSE(writer.Valid()) << "a writer opened a file that a reader holds";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A reader that shares with other readers is no obstacle.
  const Handle reader(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(reader.Valid()) << GetLastError();
}

// A file made under exactly this name (the long form takes any name as it stands), removed
// again when the object goes.
class LiteralFile {
 public:
  LiteralFile(const std::wstring& full_path, std::string_view content)
      : path_(L"\\\\?\\" + full_path) {
    const Handle file(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.Valid()) << "cannot make the file: " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written,
                          nullptr));
  }
  ~LiteralFile() { DeleteFileW(path_.c_str()); }
  LiteralFile(const LiteralFile&) = delete;
  LiteralFile& operator=(const LiteralFile&) = delete;

 private:
  std::wstring path_;
};

std::string ContentOf(const os::NativePath& path) {
  const os::Result<os::ReadOnlyFile> file = os::ReadOnlyFile::Open(path, 100);
  if (!file) return "failed: " + os::ErrorText(file.Failure());
  return file->ReadAll().ValueOr("failed to read");
}

TEST(ReadOnlyFile, DeviceNameIsAFileInItsFolderAndNoDeviceIsOpened) {
  ChallengeFolder files;
  const std::string folder = files.Path() + files.AddFolder() + "\\";
  for (const test_support::DeviceName& c : test_support::DeviceNames) {
    SCOPED_TRACE(c.name);
    const os::NativePath path = os::NativePathOf(folder + c.name);
    // With no such file, the answer of any missing file, naming the file in the folder.
    const os::Result<os::ReadOnlyFile> missing = os::ReadOnlyFile::Open(path, 100);
    ASSERT_FALSE(missing) << "a device was opened as a file";
    EXPECT_EQ(missing.Failure(), os::Error(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(os::FullPath(path), folder + c.file_name);
    // With a file of that name there, it is that file which is read: the name never reaches the
    // device.
    const LiteralFile file(os::NativePathOf(folder + c.file_name), "a file, not a device");
    EXPECT_EQ(ContentOf(path), "a file, not a device");
  }
  // A path into the device namespace itself names no file either, and is not opened.
  const os::Result<os::ReadOnlyFile> device = os::ReadOnlyFile::Open(L"\\\\.\\NUL", 100);
  ASSERT_FALSE(device) << "a device was opened as a file";
  EXPECT_EQ(device.Failure(), os::Error(ERROR_FILE_NOT_FOUND));
}

// The file calls' own text for a path: the ANSI code page's, "?" for what it lacks.
std::string CodePageText(const std::wstring& text) {
  std::string converted(text.size() * 4, '\0');
  const int length =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                          static_cast<int>(converted.size()), nullptr, nullptr);
  converted.resize(static_cast<std::size_t>(length));
  return converted;
}

TEST(ReadOnlyFile, OpensInAFolderOfAnyNameAndLength) {
  const std::wstring level(60, L'f');
  struct Case {
    const char* what;
    std::wstring folders;  // below the test's folder, each ending in "\"
  };
  const Case cases[] = {
      {"a name outside the code page",
       L"\u0421\u0435\u0440\u0442\u0438\u0444\u0438\u043a\u0430\u0442\\"},
      {"a path past 260 characters",
       level + L"\\" + level + L"\\" + level + L"\\" + level + L"\\" + level + L"\\"},
  };
  ChallengeFolder files;
  const os::NativePath base = os::NativePathOf(files.Path() + files.AddFolder() + "\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::NativePath folder = base;
    for (std::size_t end = c.folders.find(L'\\'); end != std::wstring::npos;
         end = c.folders.find(L'\\', end + 1)) {
      folder = base + c.folders.substr(0, end + 1);
      ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
    }
    const LiteralFile file(folder + L"token", "served");
    os::NativePath path = folder;
    os::AppendText(path, "token");
    EXPECT_EQ(ContentOf(path), "served");
    EXPECT_EQ(os::FullPath(path), CodePageText(path));
    os::AppendText(path, "-missing");
    const os::Result<os::ReadOnlyFile> missing = os::ReadOnlyFile::Open(path, 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Failure(), os::Error(ERROR_FILE_NOT_FOUND));
  }
}

}  // namespace
