#include "http/id_header_list.h"

#include "http/ascii_text.h"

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

}  // namespace

void TIdHeaderList::Add(std::string line) {
  lines_.push_back(std::move(line));
}

std::size_t TIdHeaderList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (EqualsIgnoringCase(NameOf(lines_[i]), name)) return i;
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
    lines_[index] = std::string(name) + ": " + std::string(value);
    return;
  }
  if (!value.empty()) lines_.push_back(std::string(name) + ": " + std::string(value));
}

}  // namespace http
