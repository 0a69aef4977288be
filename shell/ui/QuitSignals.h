// SIGTERM, SIGHUP and SIGINT end the window program the way File -> Exit
// does: the first one closes the window on the window thread (a running
// card operation stops between two transactions and marks its file
// incomplete, the settings are written back); a second one ends the
// program at once.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace mzt::ui {

class QuitSignals : public QObject {
  public:
    // `quit` runs on the thread that made this object, once per first signal.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Installs the handlers; false when they could not be installed. Only
    // one object at a time may have them.
    bool Install();
    // Signals taken so far (the second one never returns).
    static int Count();

  private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace mzt::ui
