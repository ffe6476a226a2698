// The small pieces every window of the suite builds its controls from.
#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace platform {

// A fixed-size top-level window: title, system menu, minimise and close; maximise only when asked.
void SetFixedWindowFlags(QWidget& window, bool maximiseButton = false);

// A command button that a focused Enter clicks as well as Space.
QPushButton* MakeButton(QWidget* parent, const QString& caption);

// Paints a label's own background in `window` with its text in `text`, so that it stays readable
// whatever lies behind it.
void MakeOpaque(QLabel& label, const QColor& window, const QColor& text);

// The same in the button face colours of the system palette.
void MakeOpaque(QLabel& label);

}  // namespace platform
