#include <windows.h>

#include "toolkit/application_title.h"

namespace toolkit {

std::string LowerCasedAfterFirst(std::string_view text) {
  std::string lowered(text);
  if (lowered.size() > 1) {
    CharLowerBuffA(lowered.data() + 1, static_cast<DWORD>(lowered.size() - 1));
  }
  return lowered;
}

}  // namespace toolkit
