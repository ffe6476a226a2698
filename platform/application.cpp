#include "platform/application.h"

#include <stdlib.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPalette>
#include <QStringList>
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

}  // namespace

void PrepareWindowSystem() {
  const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!wayland || qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  // Xwayland lets a window keep the position the program gives it; Wayland itself does not.
  if (!qEnvironmentVariableIsEmpty("DISPLAY") && HasXcbPlugin()) qputenv("QT_QPA_PLATFORM", "xcb");
}

void SetUpApplication(const QString& title) {
  QCoreApplication::setApplicationName(title);
  // IPA P Gothic has the metrics of the font the windows name, so captions fit their controls.
  QFont::insertSubstitutions(QString::fromUtf16(kUiFontFamily),
                             {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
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
