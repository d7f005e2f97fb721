#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// An ordered list of header lines, each normally "name: value".
//
// The name of a line is its text before its first ":", untrimmed; a line without ":" has an
// empty name. A line that begins with a blank or a tab continues the line before it.
class TIdHeaderList {
 public:
  // Appends one line as it stands.
  void Add(std::string line);

  // The value of the first line whose name equals `name` without regard to case: the text after
  // its first ":", with the continuation lines that directly follow joined one by one (the value
  // so far and the continuation each trimmed of characters <= 32 at both ends, one blank
  // between), then trimmed at both ends. Empty without a matching line.
  std::string Value(std::string_view name) const;

  // With a non-empty value: replaces the first line of that name (and its continuation lines) by
  // "name: value", or appends that line. With an empty value: deletes the first line of that
  // name and its continuation lines, if there is one.
  void SetValue(std::string_view name, std::string_view value);

  // The index of the first line whose name equals `name` without regard to case, or npos.
  std::size_t IndexOfName(std::string_view name) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  const std::vector<std::string>& Lines() const { return lines_; }
  std::size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }

  // The lines that the first Add makes room for at once.
  static constexpr std::size_t UsualLineCount = 8;

 private:
  std::vector<std::string> lines_;
};

}  // namespace http
