// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QRegion>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <string>

#include "platform/contrast.h"
#include "platform/window_fit.h"

namespace platform {
namespace {

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// Qt takes every 8-bit text of the system as UTF-8, whatever the locale says: file names
// (QFile::encodeName), and the window title it hands Xlib for WM_NAME. Xlib reads that text in
// the codeset of LC_CTYPE, which under the C locale (no LANG, no LC_*) is ASCII: a Japanese title
// then reaches WM_NAME as its UTF-8 bytes read as Latin-1. The texts are the programs' own, so
// the character type alone becomes UTF-8, in the same language where the system has it, else
// C.UTF-8; messages, numbers, dates and collation keep the user's locale, and the environment
// stays as it was.
void UseUtf8CharacterType() {
  if (CodesetIsUtf8()) return;
  const char* current = setlocale(LC_CTYPE, nullptr);
  // Copied: the next setlocale may overwrite what current points to.
  const std::string before = current ? current : "C";
  const std::string language = before.substr(0, before.find_first_of(".@"));
  for (const std::string& name : {language + ".UTF-8", std::string("C.UTF-8")}) {
    if (setlocale(LC_CTYPE, name.c_str()) && CodesetIsUtf8()) return;
  }
  // No UTF-8 locale on the system at all: WM_NAME stays garbled, the windows show the right text.
  setlocale(LC_CTYPE, before.c_str());
}

bool HasXcbPlugin() {
  QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath)};
  const QString extra = qEnvironmentVariable("QT_PLUGIN_PATH");
  if (!extra.isEmpty()) folders += extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& folder : folders)
    if (QFileInfo::exists(folder + QStringLiteral("/platforms/libqxcb.so"))) return true;
  return false;
}

// A push button with the keyboard focus gets a ring two pixels wide inside its edge, in the
// highlight colour where that stands out from the button's face (3:1), else in its text colour.
// The base style's own mark, a thin line of a darkened highlight, is hard to see on a dark face.
void DrawFocusRing(const QStyleOption& option, QPainter& painter) {
  if (!(option.state & QStyle::State_HasFocus) ||
      !(option.state & QStyle::State_KeyboardFocusChange)) {
    return;
  }
  const QColor face = option.palette.color(QPalette::Button);
  QColor ring = option.palette.color(QPalette::Highlight);
  if (ContrastRatio(ring, face) < 3.0) ring = option.palette.color(QPalette::ButtonText);
  const QRect outer = option.rect.adjusted(1, 1, -1, -1);
  const QRegion band = QRegion(outer).subtracted(QRegion(outer.adjusted(2, 2, -2, -2)));
  for (const QRect& part : band) painter.fillRect(part, ring);
}

// Menu items that can carry a check mark show nothing while unchecked, not an empty box: in an
// address menu only the chosen port's item stands out. A focused push button shows a clear ring.
class SuiteStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_PushButton) {
      QProxyStyle::drawControl(element, option, painter, widget);
      DrawFocusRing(*option, *painter);
      return;
    }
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
  // After QApplication, which took the locale from the environment, and before any window.
  UseUtf8CharacterType();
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
                 int clientHeightTwips, OffScreen offScreen) {
  window.setFixedSize(Px(clientWidthTwips), Px(clientHeightTwips));
  // On a top-level widget, move() places the frame, so these are the outer edges.
  window.move(Px(leftTwips), Px(topTwips));
  if (offScreen == OffScreen::kMoveOnto) KeepWholeOnScreen(window);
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
