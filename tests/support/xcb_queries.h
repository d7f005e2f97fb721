#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace test_support {

// The X server's atom for `name`, made when it has none yet; XCB_ATOM_NONE when the server did
// not answer.
xcb_atom_t InternedAtom(xcb_connection_t* x, const char* name);

// The window's children, bottom to top; none when the server did not answer.
std::vector<xcb_window_t> ChildWindows(xcb_connection_t* x, xcb_window_t window);

}  // namespace test_support
