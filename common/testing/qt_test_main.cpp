// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that need widgets: a QApplication on the offscreen platform unless a
// platform was chosen, with the suite's application set-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::SetUpApplication(QStringLiteral("test"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
