#include "http/protocol/id_header_list.h"

#include "http/protocol/ascii_text.h"

namespace http {

namespace {

bool IsContinuation(const std::string& line) {
  return !line.empty() && IsLineBlank(line.front());
}

std::string_view NameOf(std::string_view line) {
  const auto colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

std::string_view ValueOf(std::string_view line) {
  const auto colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + 2 + value.size());
  line.append(name).append(": ").append(value);
  return line;
}

}  // namespace

void TIdHeaderList::Add(std::string line) {
  // Room for a usual header block at once, not one reallocation each time the list doubles.
  if (lines_.capacity() == 0) lines_.reserve(UsualLineCount);
  lines_.push_back(std::move(line));
}

std::size_t TIdHeaderList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    // A line of a non-empty name has its first ":" right after it: most lines fail at once.
    if (!name.empty() && (line.size() <= name.size() || line[name.size()] != ':')) continue;
    if (EqualsIgnoringCase(NameOf(line), name)) return i;
  }
  return npos;
}

std::string TIdHeaderList::Value(std::string_view name) const {
  const std::size_t index = IndexOfName(name);
  if (index == npos) return {};
  std::string value(TrimmedBlanksAndControls(ValueOf(lines_[index])));
  for (std::size_t i = index + 1; i < lines_.size() && IsContinuation(lines_[i]); ++i) {
    // An empty continuation leaves a trailing blank that the next join must trim again.
    while (!value.empty() && IsBlankOrControl(value.back())) value.pop_back();
    value += ' ';
    value += TrimmedBlanksAndControls(lines_[i]);
  }
  return std::string(TrimmedBlanksAndControls(value));
}

void TIdHeaderList::SetValue(std::string_view name, std::string_view value) {
  const std::size_t index = IndexOfName(name);
  if (index != npos) {
    std::size_t end = index + 1;
    while (end < lines_.size() && IsContinuation(lines_[end])) ++end;
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(index);
    if (value.empty()) {
      lines_.erase(first, lines_.begin() + static_cast<std::ptrdiff_t>(end));
      return;
    }
    lines_.erase(first + 1, lines_.begin() + static_cast<std::ptrdiff_t>(end));
    lines_[index] = HeaderLine(name, value);
    return;
  }
  if (!value.empty()) Add(HeaderLine(name, value));
}

}  // namespace http
