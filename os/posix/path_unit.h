#pragma once

namespace os {

// File names here are bytes, and the file calls take them as they are.
using PathUnit = char;

}  // namespace os
