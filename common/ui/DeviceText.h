// Device and file texts (8-bit, Windows Western code page) for widgets.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mzt::common {

QString DeviceToQString(std::string_view bytes);
// Characters the code page lacks become `replacement`.
std::string QStringToDevice(const QString& text, char replacement = '?');

}  // namespace mzt::common
