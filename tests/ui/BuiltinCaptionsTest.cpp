// The captions the page widgets show before any dictionary is loaded, and
// keep as their own, are the built-in English dictionary's texts: each
// caption a widget hands back equals that dictionary's line, read here from
// the embedded dictionary itself.
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ui/DeviceText.h"
#include "limits/LimitValuePage.h"
#include "limits/ui/LimitValuePageWidget.h"
#include "pages/ui/CurrentOutputsPageWidget.h"
#include "pages/ui/DisplayPageWidget.h"
#include "pages/ui/FreqInputsPageWidget.h"
#include "shell/Dictionary.h"
#include "shell/ui/SystemPage.h"

#include "../core/shell_rig.h"

using namespace mzt;

namespace {

using Apply = std::function<QString(uint32_t number, const QString& text)>;

// The lines of a built-in dictionary by number.
std::map<uint32_t, std::string> Builtin(const char* name) {
    std::map<uint32_t, std::string> lines;
    const auto raw = shell::DictBuiltinResource(name);
    if (raw) {
        for (const shell::DictLine& line : shell::DictParse(shell::DictStripComments(*raw)).lines) {
            lines.emplace(line.number, line.text);
        }
    }
    return lines;
}

QString Shown(const std::string& text) {
    QString shown = common::DeviceToQString(text);
    shown.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return shown;
}

// Every number of `groups` that either built-in dictionary has, with the
// caption the widget must show for it: the English text of the number, else
// of the same number in the first group that has one.
std::map<uint32_t, QString> Expected(uint32_t group, const std::vector<uint32_t>& fallbackGroups) {
    const auto english = Builtin("DICT_01");
    const auto german = Builtin("DICT_00");
    std::set<uint32_t> low;
    for (const auto* dict : {&english, &german}) {
        for (const auto& [number, text] : *dict) {
            for (uint32_t g : fallbackGroups) {
                if ((number >> 16) == g) {
                    low.insert(number & 0xFFFF);
                }
            }
        }
    }
    std::map<uint32_t, QString> expected;
    for (uint32_t n : low) {
        const uint32_t number = (group << 16) | n;
        auto it = english.find(number);
        for (size_t i = 0; it == english.end() && i < fallbackGroups.size(); ++i) {
            it = english.find((fallbackGroups[i] << 16) | n);
        }
        if (it == english.end()) {
            QTest::qFail(qPrintable(QString::number(number, 16) + QStringLiteral(" has no text")),
                         __FILE__, __LINE__);
            continue;
        }
        expected[number] = Shown(it->second);
    }
    return expected;
}

void CheckCaptions(const char* page, const std::map<uint32_t, QString>& expected,
                   const Apply& apply) {
    QVERIFY2(!expected.empty(), page);
    for (const auto& [number, text] : expected) {
        const QString where =
            QStringLiteral("%1: %2").arg(QLatin1String(page)).arg(number, 8, 16, QLatin1Char('0'));
        const QString before = apply(number, QStringLiteral("probe"));
        QVERIFY2(!before.isNull(), qPrintable(where + QStringLiteral(" shows no caption")));
        QVERIFY2(before == text,
                 qPrintable(where + QStringLiteral(": \"") + before +
                            QStringLiteral("\" instead of \"") + text + QLatin1Char('"')));
    }
}

}  // namespace

class BuiltinCaptionsTest : public QObject {
    Q_OBJECT
  private slots:
    void pageWidgetsShowTheBuiltInEnglishTexts() {
        ui::FreqInputsPageWidget freq([](auto) {}, [] { return pages::FreqInputsView{}; });
        CheckCaptions("frequency inputs", Expected(0x0011, {0x0011}),
                      [&](uint32_t n, const QString& t) { return freq.applyCaption(n, t); });
        ui::CurrentOutputsPageWidget current([](auto) {},
                                             [] { return pages::CurrentOutputsView{}; });
        CheckCaptions("current outputs", Expected(0x0016, {0x0016}),
                      [&](uint32_t n, const QString& t) { return current.applyCaption(n, t); });
        ui::DisplayPageWidget display([](auto) {}, [] { return pages::DisplayView{}; });
        CheckCaptions("display", Expected(0x0017, {0x0017}),
                      [&](uint32_t n, const QString& t) { return display.applyCaption(n, t); });
    }

    // A limit value page shows, for a number its own group lacks in the
    // built-in English dictionary, the text of another limit value page.
    void limitValuePagesFallBackToAnotherPagesText() {
        std::vector<uint32_t> groups;
        for (int page = 0; page < limits::kLimitValuePages; ++page) {
            groups.push_back(limits::LimitValueLayoutOf(page).textGroup);
        }
        for (int page = 0; page < limits::kLimitValuePages; ++page) {
            const limits::LimitValueLayout& layout = limits::LimitValueLayoutOf(page);
            ui::LimitValuePageWidget widget(layout, [](auto) {});
            CheckCaptions(layout.label, Expected(layout.textGroup, groups),
                          [&](uint32_t n, const QString& t) { return widget.applyCaption(n, t); });
        }
    }

    void systemPageShowsTheBuiltInEnglishTexts() {
        shelltest::ShellRig rig;
        ui::SystemPage page(*rig.shell, shell::SystemPageServices{}, [](auto) {});
        const auto english = Builtin("DICT_01");
        std::map<uint32_t, QString> expected;
        for (const auto& [number, text] : english) {
            const bool own = (number >> 16) == 0x0010 && number != 0x00100020;  // a message
            if (own || (number >= 0x00180000 && number <= 0x00180005) ||
                (number >= 0x00900002 && number <= 0x00900007)) {
                expected[number] = Shown(text);
            }
        }
        CheckCaptions("system", expected,
                      [&](uint32_t n, const QString& t) { return page.applyCaption(n, t); });
    }
};

QTEST_MAIN(BuiltinCaptionsTest)
#include "BuiltinCaptionsTest.moc"
