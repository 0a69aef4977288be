// The screenshot tour: with the device connected, every page the device has
// is rendered in both languages to PNG files in a folder, together with the
// welcome (Info) screen. Each file says in its name what it takes to see the
// page in the window, and carries the place of the page's panel in the
// picture as the PNG text "Panel" ("x,y,width,height"). A page larger than
// the window's start size is pictured in a window grown to show it whole
// ("Whole": "yes" when no scroll bar was needed).
#pragma once

#include <QString>
#include <QStringList>

namespace mzt::ui {

class App;

// "page03-current-outputs-en.png", "page11-errors-expert-level1-de.png":
// the page's number and word (MainWindow::pageWord); `needs`
// (shell::PageNeeds) stands before the language when not empty.
QString ScreenshotFileName(int page, const QString& word, const QString& needs,
                           const QString& language);
// The PNG text key of the panel's place.
inline constexpr char kPanelTextKey[] = "Panel";
inline constexpr char kWholeTextKey[] = "Whole";

// Makes the folder when missing; false with the reason when no file can be
// written there.
bool PrepareScreenshotFolder(const QString& folder, QString& message);

// Runs the tour on a started program: waits for the device, shows the tabs
// of every page the device has (shell::TourTabs: the expert pages, the
// errors page of user level 1 and the integrators page, which has no tab),
// and for each language and each such page waits until the page has been
// refreshed with live data before grabbing the window. Returns 0, or 1 with `message` when
// the device never came or a file could not be written. `written` receives
// the files in the order they were made.
int TakeScreenshots(App& app, const QString& folder, QString& message, QStringList& written);

}  // namespace mzt::ui
