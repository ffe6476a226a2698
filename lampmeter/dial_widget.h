// VU on screen: a sunken two-pixel frame showing a DialSurface's image.
#pragma once

#include <QFrame>

#include "lampmeter/dial_surface.h"

namespace lampmeter {

class DialWidget final : public QFrame {
 public:
  // The surface must outlive every paint of the widget; the widget repaints whenever the surface
  // changes. Either may be destroyed first (a window's members go before its child widgets).
  explicit DialWidget(DialSurface& surface, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DialSurface& surface_;
};

}  // namespace lampmeter
