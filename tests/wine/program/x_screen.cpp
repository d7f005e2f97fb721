#include "tests/wine/program/x_screen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tests/support/xcb_queries.h"

namespace wine_program_test {
namespace {

constexpr const char* ProgramClass = "challenge-tray.exe";
constexpr const char* WineClass = "explorer.exe";
constexpr const char* WineTrayName = "Wine System Tray";

struct Disconnect {
  void operator()(xcb_connection_t* x) const { xcb_disconnect(x); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// The property's bytes; nothing when the window lacks it.
std::optional<std::string> Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name) {
  auto reply = Own(xcb_get_property_reply(
      x, xcb_get_property(x, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  return std::string(bytes, bytes + length);
}

// WM_CLASS holds the instance and the class, each ending in a NUL.
std::string ClassPart(const std::string& wm_class) {
  const std::size_t end_of_instance = wm_class.find('\0');
  if (end_of_instance == std::string::npos) return {};
  return std::string(wm_class.c_str() + end_of_instance + 1);
}

std::optional<XWindow> Describe(xcb_connection_t* x, xcb_window_t root, xcb_window_t window,
                                bool top_level, xcb_atom_t xembed_info) {
  auto attributes =
      Own(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  XWindow seen;
  seen.id = window;
  seen.top_level = top_level;
  seen.x_class = ClassPart(Property(x, window, XCB_ATOM_WM_CLASS).value_or(""));
  seen.name = Property(x, window, XCB_ATOM_WM_NAME).value_or("");
  seen.embedded = Property(x, window, xembed_info).has_value();
  auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
  auto origin = Own(xcb_translate_coordinates_reply(
      x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr));
  if (geometry && origin) {
    seen.x = origin->dst_x;
    seen.y = origin->dst_y;
    seen.width = geometry->width;
    seen.height = geometry->height;
  }
  return seen;
}

}  // namespace

std::vector<XWindow> ViewableWindows(const std::string& display) {
  Connection x(xcb_connect(display.c_str(), nullptr));
  if (xcb_connection_has_error(x.get())) throw std::runtime_error("cannot reach " + display);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
  const xcb_atom_t xembed_info = test_support::InternedAtom(x.get(), "_XEMBED_INFO");
  std::vector<XWindow> found;
  std::vector<std::pair<xcb_window_t, bool>> pending;
  for (const xcb_window_t child : test_support::ChildWindows(x.get(), root))
    pending.emplace_back(child, true);
  while (!pending.empty()) {
    const auto [window, top_level] = pending.back();
    pending.pop_back();
    for (const xcb_window_t child : test_support::ChildWindows(x.get(), window))
      pending.emplace_back(child, false);
    if (auto seen = Describe(x.get(), root, window, top_level, xembed_info)) found.push_back(*seen);
  }
  return found;
}

std::optional<XWindow> DockedIcon(const std::string& display) {
  for (const XWindow& window : ViewableWindows(display)) {
    if (window.embedded && !window.top_level) return window;
  }
  return std::nullopt;
}

std::vector<XWindow> UnexplainedWindows(const std::string& display, bool menu_open) {
  std::vector<XWindow> unexplained;
  bool menu_seen = false;
  for (const XWindow& window : ViewableWindows(display)) {
    if (window.x_class == ProgramClass) {
      // Wine draws the popup menu as one top-level window of the program's own.
      if (menu_open && window.top_level && !menu_seen) {
        menu_seen = true;
        continue;
      }
      unexplained.push_back(window);
    } else if (window.x_class == WineClass) {
      if (window.name == WineTrayName || (window.embedded && !window.top_level)) continue;
      unexplained.push_back(window);
    }
  }
  return unexplained;
}

}  // namespace wine_program_test
