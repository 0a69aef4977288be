/*
 * Tells picture kinds apart by their leading bytes and keeps the fixed list of picture resource
 * names.
 */
#include "common/Images.h"

#include <string>

#include "common/Ascii.h"

namespace mzt::common {

ImageKind SniffImage(std::string_view data) {
    if (data.size() < 10) {
        return ImageKind::None;
    }
    std::string head = UpperAscii(data.substr(0, 10));
    if (head.compare(0, 2, "BM") == 0) {
        return ImageKind::Bitmap;
    }
    // Tested only after the bitmap mark, so data starting with "BM" counts as a bitmap even if
    // 0xFF 0xD8 follows.
    if (head.compare(6, 4, "JFIF") == 0 || head.find("\xFF\xD8") != std::string::npos) {
        return ImageKind::Jpeg;
    }
    return ImageKind::None;
}

const std::vector<std::string_view>& ImageResourceNames() {
    // Built on the first call and kept for the program's run, so the returned reference stays
    // valid.
    static const std::vector<std::string_view> kNames = {
        "IMG_KEY0",      "IMG_KEY1",        "IMG_KEY2",    "IMG_KEY3",      "IMG_KEY4",
        "IMG_GW1_ON",    "IMG_GW1_OFF",     "IMG_GW2_ON",  "IMG_GW2_OFF",   "IMG_GW3_ON",
        "IMG_GW3_OFF",   "IMG_GW4_ON",      "IMG_GW4_OFF", "IMG_LMTSTYPE1", "IMG_LMTSTYPE2",
        "IMG_LMTSTYPE3", "IMG_LMTSTYPE4",   "IMG_ATTN",    "IMG_LOGO_SDSC", "IMG_LOGO_SDHC",
        "IMG_LOGO_SDXC", "IMG_VARNIK_LOGO",
    };
    return kNames;
}

}  // namespace mzt::common
