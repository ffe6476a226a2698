// SPDX-License-Identifier: GPL-3.0-or-later
// The small pieces every window of the suite builds its controls from.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <initializer_list>
#include <utility>

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

namespace platform {

// A fixed-size top-level window: title, system menu, minimise and close; maximise only when asked.
void SetFixedWindowFlags(QWidget& window, bool maximiseButton = false);

// The client area of a main window: the widget, named "client", that fills the window below its
// menu bar and holds the controls. The window is a main window so that assistive software sees a
// frame.
QWidget* MakeClient(QMainWindow& window);

// The same in the light cyan of the suite's windows (SetFixedCyanBackground).
QWidget* MakeCyanClient(QMainWindow& window, const QColor& text = Qt::black);

// A command button that a focused Enter clicks as well as Space.
QPushButton* MakeButton(QWidget* parent, const QString& caption);

// Gives roles of a control's palette the colours of other roles of the palette it inherits, as
// {own role, inherited role} pairs, now and whenever the inherited palette changes (a theme or a
// window's palette switched while the window is open). The inherited roles must not be set on
// the control itself.
void FollowRoles(QWidget& control,
                 std::initializer_list<std::pair<QPalette::ColorRole, QPalette::ColorRole>> roles);

// Paints a label's own background in the `window` role of the palette around it, with its text in
// the `text` role, so that it stays readable whatever lies behind it and follows the theme.
void MakeOpaque(QLabel& label, QPalette::ColorRole window, QPalette::ColorRole text);

// The same in the button face colours.
void MakeOpaque(QLabel& label);

// Shows the platform's focus frame around a control while it has the keyboard focus, for
// controls that draw no focus of their own (a picture, a drawing surface, a scroll bar).
void ShowFocusFrame(QWidget& control);

// Gives a label's access key to `target`: the key moves the focus to it, or to the next control
// after it in the tab order that can take the focus, and does nothing else (a plain QLabel buddy
// would also press a button). `labelled` is the control that the label names for assistive
// software, when that is not the target.
void SetAccessKeyTarget(QLabel& label, QWidget& target, QWidget* labelled = nullptr);

// The name under which assistive software knows the control that a caption labels: the caption
// without its access key ("(&N)" or the "&" alone) and without a trailing colon.
QString CaptionName(const QString& caption);

// Gives a window a fixed background colour and the text drawn on it a fixed colour to match, so
// that labels stay readable under a dark or light desktop theme alike. Controls that draw on the
// system's own colours (text boxes, lists, buttons) keep following the theme.
void SetFixedBackground(QWidget& window, const QColor& background, const QColor& text);

// The same in the light cyan (&H00FFFF80&) that the suite's windows have, for the client area
// that holds a window's controls; the text on it is black unless another colour is asked for.
void SetFixedCyanBackground(QWidget& client, const QColor& text = Qt::black);

}  // namespace platform
