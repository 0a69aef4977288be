// What the limit logic pages need besides the shell: the two dialogs and
// where a configuration file goes. Tests replace all of them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mzt::limits {

struct LimitPageServices {
    // The message dialog: text, kind, buttons; the answer.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // The input dialog: caption, prompt, text; true on OK with the typed text.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)>
        input;
    // The full path of a new configuration file with this prefix.
    std::function<std::string(std::string_view prefix)> newConfigFile;
    // Told of every file written completely.
    std::function<void(const std::string& path)> written;
};

}  // namespace mzt::limits
