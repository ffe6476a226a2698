// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QTimer>

#include "platform/desktop.h"

namespace platform {

// Queues a zero-delay timer whose callback holds copies of text and icon but only a reference to
// desktop, which must outlive it.
void InformAfterTheHandler(Desktop& desktop, const QString& text, Desktop::Icon icon) {
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [&desktop, text, icon] { desktop.Inform(text, icon); });
}

}  // namespace platform
