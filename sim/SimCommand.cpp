/*
 * Implements the request reader's double field and the command table, which keeps commands in a
 * vector searched linearly by command/sub-command pair and refuses to add a pair twice.
 */
#include "sim/SimCommand.h"

#include <cmath>
#include <stdexcept>

namespace mzt::sim {

double SimFields::Double(const char* name) {
    const double value = reader_.PlGetDouble();
    // The log keeps the whole part; anything not representable is logged as 0.
    const bool fits = std::isfinite(value) && value > -9.0e18 && value < 9.0e18;
    fields_.push_back({name, fits ? static_cast<int64_t>(value) : 0, {}, false});
    return value;
}

void SimCommandTable::Add(uint8_t cmd, uint16_t sub, std::string name, size_t minRequest,
                          SimHandler handler) {
    // Find returns the first match, so a second handler for the same pair would never be reached;
    // throwing at registration makes the clash show up immediately.
    if (Find(cmd, sub) != nullptr) {
        throw std::logic_error("command answered twice: " + name);
    }
    commands_.push_back({cmd, sub, std::move(name), minRequest, std::move(handler)});
}

// Marks every entry with this pair; a pair that was never added is ignored without error.
void SimCommandTable::MarkSecret(uint8_t cmd, uint16_t sub) {
    for (SimCommand& c : commands_) {
        if (c.cmd == cmd && c.sub == sub) {
            c.secret = true;
        }
    }
}

const SimCommand* SimCommandTable::Find(uint8_t cmd, uint16_t sub) const {
    for (const SimCommand& c : commands_) {
        if (c.cmd == cmd && c.sub == sub) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace mzt::sim
