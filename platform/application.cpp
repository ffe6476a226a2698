// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace platform {
namespace {

bool HasXcbPlugin() {
  QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath)};
  const QString extra = qEnvironmentVariable("QT_PLUGIN_PATH");
  if (!extra.isEmpty()) folders += extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& folder : folders)
    if (QFileInfo::exists(folder + QStringLiteral("/platforms/libqxcb.so"))) return true;
  return false;
}

// Menu items that can carry a check mark show nothing while unchecked, not an empty box: in an
// address menu only the chosen port's item stands out.
class SuiteStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable &&
        !item->checked) {
      QStyleOptionMenuItem plain(*item);
      plain.checkType = QStyleOptionMenuItem::NotCheckable;
      QProxyStyle::drawControl(element, &plain, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// Without a font that covers Japanese every caption is a row of boxes, and nothing says why.
void TellWhenNoJapaneseFont(const QString& title) {
  if (!QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) return;
  fprintf(stderr,
          "%s: no installed font covers Japanese, so the captions show as boxes; install the "
          "package fonts-ipafont-gothic (apt-get install fonts-ipafont-gothic).\n",
          title.toLocal8Bit().constData());
}

}  // namespace

bool AnswerGuideRequest(int argc, char** argv, const char* program, const char* guide) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      fputs(guide, stdout);
      fputs(
          "\nOptions: --help shows this text, --version the version; any other argument is "
          "ignored.\n",
          stdout);
      return true;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("%s (ORVALD) %s\n", program, ORVALD_VERSION);
      return true;
    }
  }
  return false;
}

void PrepareWindowSystem() {
  const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!wayland || qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  // Xwayland lets a window keep the position the program gives it; Wayland itself does not.
  if (!qEnvironmentVariableIsEmpty("DISPLAY") && HasXcbPlugin()) qputenv("QT_QPA_PLATFORM", "xcb");
}

void SetUpApplication(const QString& title) {
  QCoreApplication::setApplicationName(title);
  QGuiApplication::setDesktopFileName(QStringLiteral("orvald-") + title);
  // IPA P Gothic has the metrics of the font the windows name, so captions fit their controls.
  QFont::insertSubstitutions(QString::fromUtf16(kUiFontFamily),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
  TellWhenNoJapaneseFont(title);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (QStyle* base = QStyleFactory::create(app->style()->name())) {
      app->setStyle(new SuiteStyle(base));
    }
  }
}

QFont UiFont(double points) {
  QFont font(QString::fromUtf16(kUiFontFamily));
  font.setPointSizeF(points);
  return font;
}

void PlaceWindow(QWidget& window, int leftTwips, int topTwips, int clientWidthTwips,
                 int clientHeightTwips) {
  window.setFixedSize(Px(clientWidthTwips), Px(clientHeightTwips));
  // On a top-level widget, move() places the frame, so these are the outer edges.
  window.move(Px(leftTwips), Px(topTwips));
}

void PlaceControl(QWidget& control, int leftTwips, int topTwips, int widthTwips, int heightTwips) {
  control.setGeometry(Px(leftTwips), Px(topTwips), Px(widthTwips), Px(heightTwips));
}

QColor ColorFromValue(uint32_t value) {
  if (value == 0x80000005u) return QGuiApplication::palette().color(QPalette::Base);
  if (value == 0x80000008u) return QGuiApplication::palette().color(QPalette::Text);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace platform
