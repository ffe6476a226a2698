// SPDX-License-Identifier: GPL-3.0-or-later
// Through the real Ravelio.DLL on a simulated I/O space of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/ports.h"
#include "common/testing/fake_platform.h"
#include "platform/clock.h"
#include "portprobe/portprobe_window.h"

namespace portprobe {
namespace {

TEST(DIODemoWithRavelio, WhatOutWritesAtTheDosVPortTheNextWindowReads) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray portsFile = dir.filePath(QStringLiteral("ports")).toLocal8Bit();
  // The library binds at the first port call, so its places are set before any.
  setenv("RAVELIO_DLL", ORVALD_BIN_DIR "/Ravelio.DLL", 1);
  setenv("RAVELIO_PORTS", portsFile.constData(), 1);
  setenv("RAVELIO_BACKEND", "sim", 1);
  std::vector<QString> notices;
  SetPortLibraryNotice([&notices](const QString& text) { notices.push_back(text); });

  LibraryPorts ports;
  platform::SystemTickClock clock;
  {
    FakeDesktop desktop;
    desktop.answers = {true};
    DIODemo writer(ports, desktop, clock);
    writer.AddressItem(3)->trigger();
    writer.Text2(1)->selectAll();
    QTest::keyClicks(writer.Text2(1), "171");
    QTest::mouseClick(writer.WriteButton(), Qt::LeftButton);
    EXPECT_TRUE(writer.Text1()->text().endsWith(" uS")) << writer.Text1()->text().toStdString();
  }
  FakeDesktop desktop;
  DIODemo reader(ports, desktop, clock);
  reader.AddressItem(3)->trigger();
  QTest::mouseClick(reader.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(reader.Text2(0)->text(), "AB");
  EXPECT_TRUE(reader.Text1()->text().endsWith(" uS"));
  EXPECT_TRUE(notices.empty()) << notices.front().toStdString();
  EXPECT_TRUE(desktop.shown.empty());
}

}  // namespace
}  // namespace portprobe
