/*
 * Converts 8-bit device texts to and from QString one character at a time through the code-page
 * tables of Cp1252.h, and refills a combo box only when its item texts differ from the wanted
 * ones.
 */
#include "common/ui/DeviceText.h"

#include <QComboBox>
#include <QStringList>

#include "common/Cp1252.h"

namespace mzt::common {

QString DeviceToQString(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        // Each byte becomes exactly one UTF-16 unit, so the result has as many characters as there
        // were bytes.
        out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<uint8_t>(c)))));
    }
    return out;
}

std::string QStringToDevice(const QString& text, char replacement) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair gives one replacement byte, not two; a lone surrogate goes through
        // UnicodeToCp1252 as a single unit.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            out.push_back(replacement);
            continue;
        }
        const int byte = UnicodeToCp1252(c.unicode());
        // A negative result means the code page has no byte for the character.
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}

void SetDeviceItems(QComboBox* box, const std::vector<std::string>& items) {
    QStringList wanted;
    wanted.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        wanted << DeviceToQString(item);
    }
    QStringList present;
    for (int i = 0; i < box->count(); ++i) {
        present << box->itemText(i);
    }
    // The lists are compared in full and in order; any difference clears and refills the box,
    // which drops its selection.
    if (present != wanted) {
        box->clear();
        box->addItems(wanted);
    }
}

}  // namespace mzt::common
