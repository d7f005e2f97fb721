// Runs arbitrary sequences of adds, lookups and assignments on a header list and compares every
// result with a plain model of the list's rules, written from their description rather than
// from the list's code:
//  - a line's name is its text before the first ":" (untrimmed); without ":" it is empty;
//  - a line that begins with a blank or a tab continues the line before it;
//  - lookup: the first line whose name matches without regard to case; its text after the first
//    ":" (none without one), then each continuation line joined as (so far, trimmed) + " " +
//    (continuation, trimmed); the result trimmed; "trimmed" removes characters of code 32 or less
//    at both ends;
//  - assignment of a non-empty value replaces the first matching line and its continuations by
//    "name: value", or appends that line; of an empty value deletes them, if there are any.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "http/protocol/id_header_list.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string NameOf(const std::string& line) {
  const auto colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

bool Continues(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

struct Model {
  std::vector<std::string> lines;

  std::size_t Find(std::string_view name) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (Lower(NameOf(lines[i])) == Lower(name)) return i;
    }
    return lines.size();
  }

  std::string Value(std::string_view name) const {
    const std::size_t i = Find(name);
    if (i == lines.size()) return {};
    const auto colon = lines[i].find(':');
    std::string value = colon == std::string::npos ? std::string() : lines[i].substr(colon + 1);
    for (std::size_t k = i + 1; k < lines.size() && Continues(lines[k]); ++k) {
      value = Trim(value) + " " + Trim(lines[k]);
    }
    return Trim(value);
  }

  void SetValue(std::string_view name, std::string_view value) {
    const std::size_t i = Find(name);
    if (i == lines.size()) {
      if (!value.empty()) lines.push_back(std::string(name) + ": " + std::string(value));
      return;
    }
    std::size_t end = i + 1;
    while (end < lines.size() && Continues(lines[end])) ++end;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (!value.empty()) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i),
                   std::string(name) + ": " + std::string(value));
    }
  }
};

// Takes the next field, up to a "\n" or the end of the input.
std::string_view NextField(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view field = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  http::TIdHeaderList list;
  Model model;
  while (!input.empty()) {
    const char operation = input.front();
    input.remove_prefix(1);
    switch (operation % 3) {
      case 0: {
        const std::string line(NextField(input));
        list.Add(line);
        model.lines.push_back(line);
        break;
      }
      case 1: {
        const std::string_view name = NextField(input);
        Require(list.Value(name) == model.Value(name));
        const std::size_t index = list.IndexOfName(name);
        Require(index == (model.Find(name) == model.lines.size() ? http::TIdHeaderList::npos
                                                                 : model.Find(name)));
        break;
      }
      default: {
        const std::string_view name = NextField(input);
        const std::string_view value = NextField(input);
        list.SetValue(name, value);
        model.SetValue(name, value);
        break;
      }
    }
    Require(list.Lines() == model.lines);
  }
  return 0;
}
