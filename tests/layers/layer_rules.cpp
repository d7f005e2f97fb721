/*
 * Checks the quoted includes of a source tree against a list of layers. ReadLayers turns the list
 * into levels and system folders; ReadIncludes collects the include lines under the listed
 * folders, and Resolve finds the file each one names. FindBreaches passes them through Check,
 * which reports the first rule an include breaks, while RoomArrows uses the same includes to show
 * which room depends on which. PlaceOf, which maps a path to its room and system, underlies both.
 */
#include "tests/layers/layer_rules.h"

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace layers {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> SourceExtensions = {".h", ".hpp", ".c", ".cc", ".cpp"};

// A file's place: its room (or user folder) and, under a system subfolder, that folder.
struct Place {
  std::string room;
  std::string system_folder;  // "os/posix", empty for portable code
  std::string system;         // "linux", empty for portable code
};

// Finds the longest listed room that contains the path, then walks down its folders to the first
// one named as a system. With "system linux posix" in the list and a room "os",
// "os/posix/file.cpp" gives room "os", folder "os/posix" and system "linux". A path outside the
// rooms gives nothing.
std::optional<Place> PlaceOf(const std::string& path, const Layers& layers) {
  std::optional<Place> place;
  for (const auto& [room, level] : layers.level) {
    // The added slash keeps a room "net" from claiming "network/a.h".
    const bool inside = path.starts_with(room + '/');
    if (inside && (!place || room.size() > place->room.size())) place = Place{room, {}, {}};
  }
  if (!place) return place;
  std::string folder = place->room;
  const fs::path below = fs::path(path.substr(place->room.size() + 1)).parent_path();
  for (const fs::path& name : below) {
    folder += '/' + name.string();
    if (auto it = layers.system.find(name.string()); it != layers.system.end()) {
      place->system_folder = folder;
      place->system = it->second;
      break;
    }
  }
  return place;
}

// Looks at the last folder name, not the system, since folders of one system can differ in whether
// they are shared.
bool IsShared(const Place& place, const Layers& layers) {
  return !place.system.empty() &&
         layers.shared.contains(fs::path(place.system_folder).filename().string());
}

struct Include {
  std::string file;
  int line = 0;
  std::string name;
  std::string target;     // relative to the root; empty if no file answers
  bool through_system{};  // found only through a room's system subfolder
};

// The path must be normalised first: only then does one that leaves the root begin with "..",
// which is refused. The empty check comes before begin() is dereferenced.
bool IsFile(const fs::path& root, const fs::path& relative) {
  return !relative.empty() && *relative.begin() != ".." && fs::is_regular_file(root / relative);
}

// As the build finds a quoted name: beside the file, from the root, then in the system
// subfolders that the build hands to a room; there, the includer's own system first.
Include Resolve(const fs::path& root, const Layers& layers, Include include) {
  const fs::path name(include.name);
  for (const fs::path& candidate : {fs::path(include.file).parent_path() / name, name}) {
    if (IsFile(root, candidate.lexically_normal())) {
      include.target = candidate.lexically_normal().generic_string();
      return include;
    }
  }
  // Empty for portable code, and then the first match found below stays.
  const std::string own_system = PlaceOf(include.file, layers).value_or(Place{}).system;
  for (const auto& [room, level] : layers.level) {
    for (const auto& [folder, system] : layers.system) {
      const fs::path candidate = fs::path(room) / folder / name;
      if (!IsFile(root, candidate)) continue;
      // A later match replaces an earlier one only if it belongs to the includer's own system, so
      // Linux code gets the Linux side where several exist.
      if (include.target.empty() || system == own_system) {
        include.target = candidate.lexically_normal().generic_string();
        include.through_system = true;
      }
    }
  }
  return include;
}

std::vector<Include> ReadIncludes(const fs::path& root, const Layers& layers) {
  // A set, because a room inside another room is visited twice and its files must count once. It
  // also sorts the files, so reports come in a stable order.
  std::set<std::string> files;
  for (const auto& [room, level] : layers.level) {
    if (!fs::is_directory(root / room)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / room)) {
      if (entry.is_regular_file() && SourceExtensions.contains(entry.path().extension().string()))
        files.insert(entry.path().lexically_relative(root).generic_string());
    }
  }
  // Only quoted names match; those in angle brackets are ignored. The backslash before the last
  // quote is needed: without it the parenthesis and quote would end the raw string early.
  static const std::regex IncludeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> includes;
  for (const std::string& file : files) {
    std::ifstream in(root / file);
    std::string text;
    std::smatch match;
    for (int line = 1; std::getline(in, text); ++line) {
      if (std::regex_search(text, match, IncludeLine))
        includes.push_back(Resolve(root, layers, Include{file, line, match[1].str(), {}, false}));
    }
  }
  return includes;
}

// The order of the rules matters: later ones rely on what earlier ones have excluded, and only the
// first breach is reported for an include.
std::optional<Breach> Check(const Include& include, const Layers& layers) {
  Breach breach{include.file, include.line, include.name, {}, {}};
  auto broken = [&](Rule rule, std::string why) {
    breach.rule = rule;
    breach.why = std::move(why);
    return breach;
  };
  if (include.target.empty()) return broken(Rule::kNoFile, "names no file of the tree");
  // The dereference holds because ReadIncludes takes files only from listed rooms, so the includer
  // has a place.
  const Place from = *PlaceOf(include.file, layers);
  const std::optional<Place> to = PlaceOf(include.target, layers);
  if (!to) return broken(Rule::kNoRoom, include.target + " lies in no room of docs/layers.txt");
  const int from_level = layers.level.at(from.room);
  const int to_level = layers.level.at(to->room);
  // Includes may only point to a smaller level number. From level 2, level 1 is allowed, another
  // room on 2 is "across" and 3 is "up".
  if (to->room != from.room && to_level >= from_level) {
    const bool up = to_level > from_level;
    return broken(up ? Rule::kUp : Rule::kAcross,
                  "points " + std::string(up ? "up" : "across") + " from " + from.room + "/ to " +
                      to->room + "/" + (up ? ", a higher level" : ", which stands beside it") +
                      " in docs/layers.txt");
  }
  if (!to->system.empty() && !from.system.empty() && to->system != from.system) {
    return broken(Rule::kOtherSystem, from.system + " code includes " + to->system + " code (" +
                                          to->system_folder + "/)");
  }
  // Both sides have the same system here, as different ones returned above. Shared code still may
  // not depend on a folder that is not shared.
  if (!to->system.empty() && IsShared(from, layers) && !IsShared(*to, layers)) {
    return broken(Rule::kShared, from.system_folder + "/ is shared by more systems and includes " +
                                     to->system_folder + "/, which only " + to->system + " has");
  }
  // A room may name its own system side by the short name that the build resolves; spelling out
  // the subfolder from portable code does not count as that.
  const bool own_system_side = include.through_system && to->room == from.room;
  if (!to->system.empty() && from.system.empty() && !layers.users.contains(from.room) &&
      !own_system_side) {
    return broken(Rule::kPortable, "portable code includes the system subfolder " +
                                       to->system_folder + "/; the build picks a system's side");
  }
  const std::string file_name = fs::path(include.target).filename().string();
  // Portable code of ordinary rooms has returned above, so in effect this limits the user folders,
  // which may otherwise include system subfolders.
  if (!to->system.empty() && file_name.starts_with("native_") && to->room != from.room &&
      from.system.empty()) {
    return broken(Rule::kNative, include.target + " is a Native side: only " + to->room +
                                     "/ itself and system code include it");
  }
  return std::nullopt;
}

bool IsKeyword(const std::string& word) {
  return word == "rooms" || word == "users" || word == "system" || word == "shared";
}

}  // namespace

// Reads one keyword and its names per line; text after '#' and blank lines are skipped. An unknown
// keyword or one without names throws with file and line, so a typing error cannot silently drop a
// rule.
Layers ReadLayers(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Layers layers;
  int level = 0;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::istringstream words(text.substr(0, text.find('#')));
    std::string keyword, word;
    if (!(words >> keyword)) continue;
    std::vector<std::string> names;
    while (words >> word) names.push_back(word);
    if (names.empty() || !IsKeyword(keyword))
      throw std::runtime_error(file.string() + ":" + std::to_string(line) + ": cannot read");
    for (const std::string& name : names) {
      if (keyword == "shared") {
        layers.shared.insert(name);
        continue;
      }
      if (keyword == "system") {
        // The first name on the line is the system and the others are aliases: "system linux
        // posix" maps both names to "linux".
        layers.system[name] = names.front();
        continue;
      }
      layers.level[name] = level;
      if (keyword == "users") layers.users.insert(name);
    }
    // Raised after the whole line, so names on one line share a level and each further rooms or
    // users line stands one higher.
    if (keyword == "rooms" || keyword == "users") ++level;
  }
  return layers;
}

std::string Describe(const Breach& breach) {
  return breach.file + ":" + std::to_string(breach.line) + ": #include \"" + breach.include +
         "\": " + breach.why;
}

std::vector<Breach> FindBreaches(const fs::path& root, const Layers& layers) {
  std::vector<Breach> breaches;
  for (const Include& include : ReadIncludes(root, layers)) {
    if (std::optional<Breach> breach = Check(include, layers)) breaches.push_back(*breach);
  }
  return breaches;
}

// Maps each pair of different rooms to the first include that joins them, as "file:line". User
// folders are left out on both sides.
std::map<std::pair<std::string, std::string>, std::string> RoomArrows(const fs::path& root,
                                                                      const Layers& layers) {
  std::map<std::pair<std::string, std::string>, std::string> arrows;
  for (const Include& include : ReadIncludes(root, layers)) {
    const std::optional<Place> from = PlaceOf(include.file, layers);
    // An include that names no file has an empty target, which lies in no room, so the test below
    // skips it.
    const std::optional<Place> to = PlaceOf(include.target, layers);
    if (!to || from->room == to->room || layers.users.contains(from->room) ||
        layers.users.contains(to->room))
      continue;
    // try_emplace keeps the entry already there, so later includes between the same rooms do not
    // replace the first example.
    arrows.try_emplace({from->room, to->room}, include.file + ":" + std::to_string(include.line));
  }
  return arrows;
}

}  // namespace layers
