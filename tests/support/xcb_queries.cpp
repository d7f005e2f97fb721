/*
 * Asks the X server two things, what an atom is and what a window's children are, by sending a
 * request and waiting for its reply at once.
 */
#include "tests/support/xcb_queries.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace test_support {
namespace {

// XCB allocates replies with malloc, so they go back through free; a null reply is left alone.
template <class Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
  return {reply, &std::free};
}

}  // namespace

xcb_atom_t InternedAtom(xcb_connection_t* x, const char* name) {
  const auto reply =
      Owned(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_window_t> ChildWindows(xcb_connection_t* x, xcb_window_t window) {
  const auto reply = Owned(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
  if (!reply) return {};
  const xcb_window_t* list = xcb_query_tree_children(reply.get());
  // The list lies inside the reply, so it is copied before the reply is freed.
  return {list, list + xcb_query_tree_children_length(reply.get())};
}

}  // namespace test_support
