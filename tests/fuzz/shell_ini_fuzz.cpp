// MZT.ini text of any bytes: parsing never fails, and a value set through
// the document reads back the same after the text is written and parsed
// again, while every other key keeps its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/IniFile.h"

namespace {

std::string Clean(std::string_view v) {
    std::string out;
    for (char c : v) {
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    size_t b = out.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    size_t e = out.find_last_not_of(" \t");
    return out.substr(b, e - b + 1);
}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // The last 16 bytes (when there are that many) are the value to set.
    std::string_view value = all.substr(all.size() > 16 ? all.size() - 16 : all.size());
    std::string_view text = all.substr(0, all.size() - value.size());

    using mzt::shell::IniDocument;
    IniDocument doc = IniDocument::Parse(text);
    const std::optional<std::string> other = doc.Find("Measure", "TimeOut");
    const std::optional<std::string> before = doc.Find("Config", "Language");

    doc.Set("config", "TimeOut", value);
    IniDocument again = IniDocument::Parse(doc.Text());
    Check(again.Find("Config", "TIMEOUT") == Clean(value));
    Check(again.Find("Measure", "TimeOut") == other);
    Check(again.Find("Config", "Language") == before);
    // Writing the text again changes nothing.
    Check(IniDocument::Parse(again.Text()).Text() == again.Text());
    return 0;
}
