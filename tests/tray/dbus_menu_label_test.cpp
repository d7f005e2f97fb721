#include <gtest/gtest.h>

#include "tray/linux/dbus_menu_adaptor.h"

namespace {

struct LabelCase {
  const char* text;
  const char* label;
};

TEST(DBusMenuLabel, AccessKeyMarkBecomesUnderscore) {
  const LabelCase cases[] = {
      {"&Quit", "_Quit"},               // the menu's one item: access key Q
      {"Quit", "Quit"},                 // no access key
      {"Save && Quit", "Save & Quit"},  // a doubled mark is a plain "&"
      {"snake_case", "snake__case"},    // a plain underscore is no access key
      {"&_x", "___x"},                  // both at once
      {"Tail&", "Tail"},                // a mark with nothing after it marks nothing
      {"", ""},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(tray::DBusMenuLabel(QString::fromUtf8(c.text)), QString::fromUtf8(c.label)) << c.text;
  }
}

}  // namespace
