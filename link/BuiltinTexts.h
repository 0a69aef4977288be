// Text resources compiled into the core: the signal catalogue
// "SIGNALPOOL_0001" and the source list "RDV_LMTS_SOURCES". The sources are
// the files in resources/text; link/BuiltinTexts.cpp is generated from them
// by resources/tools/embed_texts.py.
#pragma once

#include <string_view>

namespace mzt::pages {

// The bytes of the named resource, exactly as in its file; "" when there is
// no resource of that name.
std::string_view BuiltinText(std::string_view name);

}  // namespace mzt::pages
