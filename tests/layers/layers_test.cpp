/*
 * Holds the project's own sources to docs/layers.txt, and tries the rules on a small tree with
 * known answers. FindBreaches and RoomArrows do the scanning: one test reports each breach in the
 * real code, another compares the arrows between rooms with those drawn in docs/architecture.md,
 * in both directions. The last test writes its own tree but reads the same layer file, so a change
 * of the layers can change what its table must expect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "tests/layers/layer_rules.h"

namespace {

namespace fs = std::filesystem;

// The macro must expand to the root of the source tree: both documents and the code to scan are
// looked up below it.
const fs::path Root = CTRAY_SOURCE_DIR;

layers::Layers ProjectLayers() {
  return layers::ReadLayers(Root / "docs/layers.txt");
}

TEST(TheCode, EveryIncludeKeepsTheLayers) {
  // ADD_FAILURE doesn't end the test, so one run lists every breach.
  for (const layers::Breach& breach : layers::FindBreaches(Root, ProjectLayers()))
    ADD_FAILURE() << layers::Describe(breach);
}

// The arrows of the first mermaid block under "## Layers"; a room's node is its path with '_'
// for '/'.
std::set<std::string> DrawnArrows() {
  std::ifstream in(Root / "docs/architecture.md");
  std::set<std::string> arrows;
  // Spaces around the names are dropped: "  http_protocol --> os" is kept as "http_protocol -->
  // os". A labelled arrow doesn't match and is skipped, so its include would be reported as not
  // drawn.
  static const std::regex Arrow(R"(^\s*(\w+)\s*-->\s*(\w+)\s*$)");
  enum { kBefore, kSection, kDiagram } where = kBefore;
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    // The state only moves forward, and each marker must be the whole line. A mermaid block before
    // "## Layers" is ignored; a "### " heading inside the section doesn't end it, but the next "##
    // " does.
    if (where == kBefore && line == "## Layers")
      where = kSection;
    else if (where == kSection && line.starts_with("## "))
      break;
    else if (where == kSection && line == "```mermaid")
      where = kDiagram;
    else if (where == kDiagram && line == "```")
      break;
    else if (where == kDiagram && std::regex_match(line, match, Arrow))
      arrows.insert(match[1].str() + " --> " + match[2].str());
  }
  return arrows;
}

// Each arrow found in the code is struck from the drawn set. One that isn't there is missing from
// the diagram, and whatever remains at the end is drawn without an include behind it.
TEST(TheCode, LayersDiagramDrawsEachArrowOfTheIncludes) {
  auto node = [](std::string room) {
    std::replace(room.begin(), room.end(), '/', '_');
    return room;
  };
  std::set<std::string> drawn = DrawnArrows();
  for (const auto& [arrow, where] : layers::RoomArrows(Root, ProjectLayers())) {
    const std::string line = node(arrow.first) + " --> " + node(arrow.second);
    if (drawn.erase(line) == 0)
      ADD_FAILURE() << "docs/architecture.md, Layers: draw \"  " << line << "\" (" << where << ")";
  }
  for (const std::string& line : drawn)
    ADD_FAILURE() << "docs/architecture.md, Layers: no include makes \"" << line << "\"";
}

// An empty `broken` means that the include is allowed. Each case needs a file name of its own, as
// the results are looked up by file.
struct RuleCase {
  const char* file;
  const char* include;
  std::optional<layers::Rule> broken;
};

TEST(TheRules, NameTheIncludeThatBreaksThem) {
  using layers::Rule;
  const RuleCase cases[] = {
      // Down, and within a room, through the system side that the build picks for it.
      {"http/server.cpp", "http/protocol/reader.h", {}},
      {"os/native_path.h", "path_unit.h", {}},
      {"app/linux/main.cpp", "toolkit/linux/native_form.h", {}},
      {"tests/app/linux/main.cpp", "toolkit/linux/native_form.h", {}},
      {"tests/program/limit_test.cpp", "os/posix/socket_system.h", {}},
      // The protocol stands beside os/ and under the rest of http/.
      {"http/protocol/reader.cpp", "os/error.h", Rule::kAcross},
      {"http/protocol/writer.cpp", "http/server.h", Rule::kUp},
      {"toolkit/form.cpp", "http/server.h", Rule::kAcross},
      {"tray/icon.cpp", "app/run.h", Rule::kUp},
      {"bench/floor.cpp", "tests/support/client.h", Rule::kAcross},
      // A system's side belongs to its own system's code.
      {"responder/file.cpp", "os/posix/socket_system.h", Rule::kPortable},
      {"responder/handler.cpp", "socket_system.h", Rule::kPortable},
      {"toolkit/menu.cpp", "toolkit/linux/native_form.h", Rule::kPortable},
      {"tray/linux/icon.cpp", "toolkit/win32/native_form.h", Rule::kOtherSystem},
      {"tests/tray/icon_test.cpp", "toolkit/linux/native_form.h", Rule::kNative},
      // What every POSIX system has stays apart from what only Linux has.
      {"os/linux/socket.cpp", "os/posix/accept_pending.h", {}},
      {"os/posix/socket.cpp", "os/linux/termination_signals.h", Rule::kShared},
      {"os/posix/full_path.cpp", "termination_signals.h", Rule::kShared},
      {"app/failure.cpp", "resources/icon.h", Rule::kNoRoom},
      {"app/run.cpp", "app/missing.h", Rule::kNoFile},
  };
  const fs::path tree = fs::path(testing::TempDir()) / "layers_rules_tree";
  // Files left by an interrupted run would be scanned too.
  fs::remove_all(tree);
  // The targets of the includes. app/missing.h is left out on purpose, for the kNoFile case.
  for (const char* header :
       {"os/error.h", "os/posix/socket_system.h", "os/posix/path_unit.h", "os/win32/path_unit.h",
        "os/posix/accept_pending.h", "os/linux/termination_signals.h", "http/server.h",
        "http/protocol/reader.h", "toolkit/linux/native_form.h", "toolkit/win32/native_form.h",
        "app/run.h", "resources/icon.h", "tests/support/client.h"}) {
    fs::create_directories((tree / header).parent_path());
    std::ofstream(tree / header) << "#pragma once\n";
  }
  for (const RuleCase& c : cases) {
    fs::create_directories((tree / c.file).parent_path());
    std::ofstream(tree / c.file) << "// line 1\n#include \"" << c.include << "\"\n";
  }

  std::map<std::string, layers::Breach> found;
  for (const layers::Breach& breach : layers::FindBreaches(tree, ProjectLayers()))
    found.emplace(breach.file, breach);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
    const auto it = found.find(c.file);
    if (it == found.end()) {
      EXPECT_FALSE(c.broken.has_value()) << "no rule stopped it";
      continue;
    }
    // A breach in a case that allows the include fails here, since an optional with a rule never
    // equals an empty one.
    EXPECT_EQ(std::optional(it->second.rule), c.broken) << layers::Describe(it->second);
    EXPECT_EQ(it->second.line, 2);
  }
  fs::remove_all(tree);
}

}  // namespace
