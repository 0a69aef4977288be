// Picture resources: their names and how a resource's bytes are recognised.
#pragma once

#include <string_view>
#include <vector>

namespace mzt::common {

enum class ImageKind { None, Bitmap, Jpeg };

// Looks at the first 10 bytes: "BM" at the start is a bitmap; "JFIF" at the
// seventh byte, or the bytes 0xFF 0xD8 anywhere among them, a JPEG image.
// Fewer than 10 bytes are no image.
ImageKind SniffImage(std::string_view data);

// Every picture resource the program carries.
const std::vector<std::string_view>& ImageResourceNames();

}  // namespace mzt::common
