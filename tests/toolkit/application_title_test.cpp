#include "toolkit/application_title.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/system_text.h"

namespace toolkit {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(ApplicationTitle, CutsBeforeFirstDotAndLowerCasesAllButFirst) {
  const TextCase cases[] = {
      {"SERVER.EXE", "Server"},
      {"NET.TOOL.EXE", "Net"},  // the first dot, not the last
      {toolkit_test::SystemPath("/usr/local/bin/challenge-tray"), "challenge-tray"},
      {toolkit_test::SystemPath("/opt/my.apps/MyTool"),
       "Mytool"},            // dots in the folder do not count
      {"server", "server"},  // the first character keeps its case...
      {"sERVER", "server"},  // ...whichever it is
      {"Server", "Server"},
      {"X", "X"},
      {".hidden", ""},  // nothing before the first dot
      {toolkit_test::SystemText(u8"\u00C4RGER.BIN"),
       toolkit_test::SystemText(u8"\u00C4rger")},  // by the system's character rules
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ApplicationTitleFromFileName(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace toolkit
