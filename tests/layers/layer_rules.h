#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace layers {

// The layers as docs/layers.txt writes them. Paths are relative to the tree's root, with '/'.
struct Layers {
  std::map<std::string, int> level;           // room or user folder -> its line, 0 at the bottom
  std::set<std::string> users;                // the folders of the `users` line
  std::map<std::string, std::string> system;  // system folder name -> the system's name
  std::set<std::string> shared;               // the system folders of the `shared` line
};

// Reads a layer file; throws std::runtime_error naming the line it cannot read.
Layers ReadLayers(const std::filesystem::path& file);

enum class Rule {
  kUp,           // into a room on a higher level
  kAcross,       // into another room of the same level
  kPortable,     // a portable file of a room into a system subfolder
  kOtherSystem,  // one system's code into another's
  kShared,       // a folder that more systems share into one that only one system has
  kNative,       // a system side's native_*.h from portable code of another room
  kNoFile,       // names no file of the tree
  kNoRoom,       // names a file outside every room
};

struct Breach {
  std::string file;
  int line = 0;
  std::string include;
  Rule rule{};
  std::string why;
};

// "file:line: #include "name": why".
std::string Describe(const Breach& breach);

// Every #include "..." of every C and C++ file in the rooms and users under root, checked against
// the layers. Includes are found as the build finds them: beside the file, from the root, and last
// through a room's system subfolder, which the build hands to that room as an include folder.
std::vector<Breach> FindBreaches(const std::filesystem::path& root, const Layers& layers);

// Room -> room arrows between the program's rooms (not the users), each with one include that
// makes it ("file:line").
std::map<std::pair<std::string, std::string>, std::string> RoomArrows(
    const std::filesystem::path& root, const Layers& layers);

}  // namespace layers
