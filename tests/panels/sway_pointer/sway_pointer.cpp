// A pointer for a compositor without input devices: moves and presses buttons at absolute
// positions of the output layout, through the compositor's virtual-pointer protocol.
//   sway_pointer WIDTH HEIGHT
// It says "ready" once the device is on the seat, then reads one step a line from its standard
// input and answers "done" when the compositor has it, or "failed":
//   move X Y | click left|right
// A click's release is stamped a moment after its press, however long the compositor took: some
// clients take a long press for a gesture of its own. The program stays one device until its
// input ends, so clients see a pointer on the seat from their start.
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <wlr-virtual-pointer-unstable-v1-client-protocol.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class Pointer {
 public:
  Pointer(zwlr_virtual_pointer_v1* device, uint32_t width, uint32_t height)
      : device_(device), width_(width), height_(height) {}

  // Sends one step and waits until the compositor has it; false when it is not a step.
  bool Run(wl_display* display, const std::string& line) {
    std::istringstream words(line);
    std::string step;
    words >> step;
    if (step == "move") {
      uint32_t x = 0, y = 0;
      if (!(words >> x >> y)) return false;
      zwlr_virtual_pointer_v1_motion_absolute(device_, NowMs(), x, y, width_, height_);
      zwlr_virtual_pointer_v1_frame(device_);
      return wl_display_roundtrip(display) >= 0;
    }
    std::string button;
    words >> button;
    if (step != "click" || (button != "left" && button != "right")) return false;
    const uint32_t code = button == "left" ? BTN_LEFT : BTN_RIGHT;
    const uint32_t pressed_at = NowMs();
    Button(pressed_at, code, WL_POINTER_BUTTON_STATE_PRESSED);
    if (wl_display_roundtrip(display) < 0) return false;
    Button(pressed_at + ClickLengthMs, code, WL_POINTER_BUTTON_STATE_RELEASED);
    return wl_display_roundtrip(display) >= 0;
  }

 private:
  static constexpr uint32_t ClickLengthMs = 60;

  void Button(uint32_t time_ms, uint32_t code, uint32_t state) {
    zwlr_virtual_pointer_v1_button(device_, time_ms, code, state);
    zwlr_virtual_pointer_v1_frame(device_);
  }

  zwlr_virtual_pointer_v1* device_;
  uint32_t width_;
  uint32_t height_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sway_pointer WIDTH HEIGHT, then steps on standard input\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "sway_pointer: no compositor to connect to\n");
    return 1;
  }
  Globals globals;
  const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(wl_display_get_registry(display), &listener, &globals);
  wl_display_roundtrip(display);
  if (globals.pointers == nullptr) {
    std::fprintf(stderr, "sway_pointer: the compositor has no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* device =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
  Pointer pointer(device, std::stoul(argv[1]), std::stoul(argv[2]));
  // On the seat before the first step, so that clients started meanwhile know the pointer.
  if (wl_display_roundtrip(display) < 0) return 1;
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::cout << (pointer.Run(display, line) ? "done" : "failed") << std::endl;
  }
  zwlr_virtual_pointer_v1_destroy(device);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
