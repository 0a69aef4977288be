// Device and file texts (8-bit, Windows Western code page) for widgets.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

namespace mzt::common {

QString DeviceToQString(std::string_view bytes);
// Characters the code page lacks become `replacement`.
std::string QStringToDevice(const QString& text, char replacement = '?');
// Fills a chooser with device texts; a chooser that already holds them is
// left as it is, so its selection and the user's open list stay.
void SetDeviceItems(QComboBox* box, const std::vector<std::string>& items);

}  // namespace mzt::common
