#pragma once

namespace test_support {

// A name that Windows keeps for a device, in one of the forms that a file call may be given it,
// and the file that it names in a folder once the system has trimmed it. Opened in a folder, any
// of them must be that file or none, never the device.
struct DeviceName {
  const char* name;
  const char* file_name;
};

inline constexpr DeviceName DeviceNames[] = {
    {"CON", "CON"},
    {"con", "con"},
    {"PRN", "PRN"},
    {"AUX", "AUX"},
    {"NUL", "NUL"},
    {"nul", "nul"},
    {"COM1", "COM1"},
    {"LPT1", "LPT1"},
    {"CONIN$", "CONIN$"},
    {"CONOUT$", "CONOUT$"},
    {"NUL.txt", "NUL.txt"},
    {"CON ", "CON"},
    {"COM1.log.", "COM1.log"},
    {"COM1.log. ", "COM1.log"},
};

}  // namespace test_support
