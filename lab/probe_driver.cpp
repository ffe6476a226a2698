// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real portprobe executable in the guest, loaded into it with LD_PRELOAD: once the
// window DIODemo shows, it works the controls as a person would (by their object names), answers
// the OUT question with Yes and checks the port's latch with raw inb. It ends the program with
// END. portprobe itself is not changed for this.
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "lab/guest_report.h"

namespace {

constexpr uint16_t kData = 0x378;
// The whole drive takes seconds; a window that never comes or a hung port call ends the run.
constexpr auto kWatchdog = std::chrono::seconds(60);

std::string Backend() {
  const char* name = std::getenv("RAVELIO_BACKEND");
  return name ? name : "sim";
}

class Driver final : public QObject {
 public:
  Driver() {
    connect(&waitForWindow_, &QTimer::timeout, this, &Driver::LookForWindow);
    connect(&answerer_, &QTimer::timeout, this, &Driver::AnswerBox);
    waitForWindow_.start(50);
    answerer_.start(30);
  }

 private:
  QWidget* Window() const {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1String("DIODemo") && top->isVisible()) return top;
    }
    return nullptr;
  }

  void LookForWindow() {
    if (QWidget* window = Window()) {
      waitForWindow_.stop();
      Run(*window);
    }
  }

  // Any box that is up: the OUT question is answered Yes, anything else is a failure (a notice of
  // the port library) and is closed.
  void AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      questions_ += box->text();
      yes->click();
      return;
    }
    unexpected_ += box->text() + QLatin1Char('\n');
    box->done(0);
  }

  template <typename T>
  T* Control(QWidget& window, const char* name, lab::Report& report) {
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) report.Fail("no control %s", name);
    return control;
  }

  void Run(QWidget& window) {
    const std::string b = Backend();
    lab::Report report;
    report.Begin(("portprobe_" + b + "_window").c_str());
    if (!lab::GrantPorts(kData, 1)) report.Fail("no raw access to 0x378");
    auto* item = Control<QAction>(window, "IOAdr_3", report);
    auto* value = Control<QLineEdit>(window, "Text2_1", report);
    auto* shown = Control<QLineEdit>(window, "Text2_0", report);
    auto* time = Control<QLineEdit>(window, "Text1_0", report);
    auto* out = Control<QPushButton>(window, "SEL_1", report);
    auto* inp = Control<QPushButton>(window, "SEL_2", report);
    auto* end = Control<QPushButton>(window, "Command1", report);
    report.End();
    if (report.Status() != 0) _exit(report.Status());
    const QRegularExpression timeText(QStringLiteral("^-?[0-9]+(\\.[0-9]+)? uS$"));

    // "0x378(DOS/V)", then 171 typed into the value box, then OUT answered Yes.
    report.Begin(("portprobe_" + b + "_out_171").c_str());
    item->trigger();
    report.Check(item->isChecked(), "0x378(DOS/V) carries no check mark");
    value->setFocus();
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("171"));
    lab::RawOut(kData, 0x00);
    out->click();
    const uint8_t latch = lab::RawIn(kData);
    report.Check(questions_.size() == 1, "%d questions asked", static_cast<int>(questions_.size()));
    report.Check(!questions_.isEmpty() && questions_.first().contains(QStringLiteral("0x378")),
                 "the question does not name 0x378: %s", qPrintable(questions_.value(0)));
    report.Check(latch == 0xAB, "the latch holds 0x%02X after OUT of 171", latch);
    report.Check(timeText.match(time->text()).hasMatch(), "time text '%s'",
                 qPrintable(time->text()));
    const QString outTime = time->text();
    report.End("latch 0xAB; 10000 writes: " + outTime.toStdString() + " a write");

    // INP shows what the latch holds, first what OUT left, then a byte put there by hand.
    report.Begin(("portprobe_" + b + "_inp").c_str());
    inp->click();
    report.Check(shown->text() == QLatin1String("AB"), "INP after OUT shows '%s'",
                 qPrintable(shown->text()));
    report.Check(timeText.match(time->text()).hasMatch(), "time text '%s'",
                 qPrintable(time->text()));
    const QString inpTime = time->text();
    lab::RawOut(kData, 0x3C);
    inp->click();
    report.Check(shown->text() == QLatin1String("3C"), "INP after outb 0x3C shows '%s'",
                 qPrintable(shown->text()));
    report.End("shows AB, then 3C; 10000 reads: " + inpTime.toStdString() + " a read");

    // A notice of the port library comes once the action's handler has ended.
    QTest::qWait(300);
    report.Begin(("portprobe_" + b + "_no_notice").c_str());
    report.Check(unexpected_.isEmpty(), "message shown: %s", qPrintable(unexpected_));
    report.End();
    std::printf("LAB INFO time %s OUT %s INP %s\n", b.c_str(), qPrintable(outTime),
                qPrintable(inpTime));
    std::fflush(stdout);
    if (report.Status() != 0) _exit(report.Status());
    end->click();  // the program's own end, which leaves with status 0
  }

  QTimer waitForWindow_;
  QTimer answerer_;
  QStringList questions_;
  QString unexpected_;
};

void StartDriver() {
  lab::RefuseOutsideTheGuest("libprobe_driver.so");
  std::thread([] {
    std::this_thread::sleep_for(kWatchdog);
    std::printf("LAB FAIL portprobe_%s_watchdog: the drive did not end within %lld s\n",
                Backend().c_str(), static_cast<long long>(kWatchdog.count()));
    std::fflush(stdout);
    _exit(3);
  }).detach();
  // The timers start once the application's event loop runs.
  QMetaObject::invokeMethod(
      qApp, [] { (new Driver())->setParent(qApp); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
