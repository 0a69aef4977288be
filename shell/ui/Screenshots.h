// The screenshot tour: with the device connected, every page whose tab is
// shown is rendered in both languages to PNG files in a folder.
#pragma once

#include <QString>
#include <QStringList>

namespace mzt::ui {

class App;

// "system", "display", ... : the part of a page's file name after its number.
QString PageFileWord(int page);
// "page03-current-outputs-en.png".
QString ScreenshotFileName(int page, const QString& language);

// Makes the folder when missing; false with the reason when no file can be
// written there.
bool PrepareScreenshotFolder(const QString& folder, QString& message);

// Runs the tour on a started program: waits for the device, switches the
// expert mode on so that every tab the device offers is shown, and for each
// language and each shown tab waits until the page has been refreshed with
// live data before grabbing the window. Returns 0, or 1 with `message` when
// the device never came or a file could not be written. `written` receives
// the files in the order they were made.
int TakeScreenshots(App& app, const QString& folder, QString& message, QStringList& written);

}  // namespace mzt::ui
