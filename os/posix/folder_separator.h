#pragma once

namespace os {

// What separates the folders of a path here, and the only thing that does.
inline constexpr char FolderSeparator = '/';

}  // namespace os
