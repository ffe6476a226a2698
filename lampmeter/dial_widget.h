// VU on screen: a sunken two-pixel frame showing a DialSurface's image.
#pragma once

#include <QFrame>

#include "lampmeter/dial_surface.h"

namespace lampmeter {

class DialWidget final : public QFrame {
 public:
  // The surface must outlive the widget; the widget repaints whenever the surface changes.
  explicit DialWidget(DialSurface& surface, QWidget* parent = nullptr);
  ~DialWidget() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DialSurface& surface_;
};

}  // namespace lampmeter
