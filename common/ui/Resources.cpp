#include "common/ui/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void InitProgramResources() {
    Q_INIT_RESOURCE(mzt);
}

namespace mzt::common {

void EnsureResources() {
    static const bool done = (InitProgramResources(), true);
    (void)done;
}

}  // namespace mzt::common
