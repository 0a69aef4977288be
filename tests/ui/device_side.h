// Helpers for widget tests of the whole program: the device thread runs the
// shell and the pages, so a test lets it finish what the window posted
// before looking at the window, and reads the simulated controller on that
// thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/App.h"
#include "shell/ui/Dialogs.h"
#include "shell/ui/myMsg.h"

namespace mzt::uitest {

// Generous: only a hang runs into it.
inline constexpr int kHangMs = 20000;

// Keeps the window's events going until the device thread has run its queue
// to empty and the window has drawn what it published; false on a hang.
inline bool Settle(ui::App& app, int boundMs = kHangMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (app.DeviceIdle()) {
            // The views published by the last task are on their way.
            QCoreApplication::processEvents();
            return true;
        }
        QThread::msleep(1);
    }
    return false;
}

// Runs `fn` on the device thread and gives its result, keeping the window's
// events going meanwhile (the device side may ask a question).
template <class F>
auto OnDevice(ui::App& app, F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::optional<R>>();
    app.Post([fn, done, result] {
        result->emplace(fn());
        *done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!*done && t.elapsed() < kHangMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done->load() ? std::move(**result) : R{};
}

// Runs `act` as soon as the message dialog is shown; the dialog's own wait
// keeps timers running, so this acts from inside it. The flag tells whether
// it happened; it gives up on a hang.
inline std::shared_ptr<std::atomic<bool>> WhenQuestionShown(std::function<void()> act) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto* timer = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, done, since] {
        ui::TFRM_Msg* dialog = ui::MessageDialog();
        const bool shown = dialog != nullptr && dialog->isVisible();
        if (shown) {
            act();
            *done = true;
        }
        if (shown || since->elapsed() > kHangMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return done;
}

// Clicks `button` (a button bit) of the message dialog once it is shown.
inline std::shared_ptr<std::atomic<bool>> AnswerWhenShown(int button) {
    return WhenQuestionShown([button] {
        if (QPushButton* b = ui::MessageDialog()->Button(button)) {
            b->click();
        }
    });
}

}  // namespace mzt::uitest
