#include "shell/ui/QtShellServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace mzt::ui {

QtShellServices::QtShellServices(common::SoundBoard& sounds) : sounds_(sounds) {
    clock_.start();
}

uint64_t QtShellServices::NowMs() {
    return static_cast<uint64_t>(clock_.elapsed());
}

void QtShellServices::WaitMs(uint32_t ms) {
    const qint64 until = clock_.elapsed() + ms;
    while (!shutdown_ && clock_.elapsed() < until) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(until - clock_.elapsed()), &loop, &QEventLoop::quit);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                         &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace mzt::ui
