// The secrets of the command catalogue, handed to every link when it is made.
#include "link/Commands.h"

namespace mzt::link {

void OdiRegisterSecretRedactions(Odi& odi) {
    odi.AddRedaction(PinSetSecret());
    for (OdiRedactionRule& rule : NetCfgSecrets()) {
        odi.AddRedaction(std::move(rule));
    }
}

}  // namespace mzt::link
