/*
 * Keeps both tip texts of a widget as dynamic properties and shows the one for the current
 * language. The language is one file-level flag that SetTipLanguage sets and every later SetTip
 * reads, so tips set after a change appear in the new language.
 */
#include "common/ui/Captions.h"

#include <QVariant>
#include <QWidget>

namespace mzt::ui {

namespace {

constexpr char kEnglishTip[] = "mztTipEnglish";
constexpr char kGermanTip[] = "mztTipGerman";

bool germanTips = false;

void ShowTip(QWidget* widget) {
    const char* property = germanTips ? kGermanTip : kEnglishTip;
    widget->setToolTip(widget->property(property).toString());
}

}  // namespace

void SetTip(QWidget* widget, const char* english, const char* german) {
    widget->setProperty(kEnglishTip, QString::fromUtf8(english));
    widget->setProperty(kGermanTip, QString::fromUtf8(german));
    ShowTip(widget);
}

// The first entry with the number wins; with none the widget's tip stays as it was.
void SetTip(QWidget* widget, std::span<const CaptionTip> tips, uint32_t number) {
    for (const CaptionTip& tip : tips) {
        if (tip.number == number) {
            SetTip(widget, tip.english, tip.german);
            return;
        }
    }
}

void SetTipLanguage(QWidget* root, int dictionaryIndex) {
    germanTips = dictionaryIndex == 0;
    // findChildren returns only descendants, so a tip set on root itself is not refreshed here.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* widget : children) {
        if (widget->property(kEnglishTip).isValid()) {
            ShowTip(widget);
        }
    }
}

}  // namespace mzt::ui
