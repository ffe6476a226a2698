// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt style plugin that a caller could name in QT_STYLE_OVERRIDE (key "orvaldstyleprobe"): when
// Qt asks it for its style, it prints the capabilities the process holds at that moment on
// standard error ("style probe: CapEff: …") and makes none, so Qt takes its default style.
#include <QStyle>
#include <QStylePlugin>
#include <cstdio>
#include <fstream>
#include <string>

class StyleProbePlugin final : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "style_probe_plugin.json")

 public:
  QStyle* create(const QString&) override {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("CapEff:") || line.starts_with("CapPrm:"))
        std::fprintf(stderr, "style probe: %s\n", line.c_str());
    }
    return nullptr;
  }
};

#include "style_probe_plugin.moc"
