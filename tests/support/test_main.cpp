// Every test binary runs inside a private system root and with a Qt application, so controls
// that hand work to the event loop and widgets under the offscreen platform both work.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "support/temp_system_root.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  kit_test::TempSystemRoot root;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
