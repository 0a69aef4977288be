/*
 * Holds the status bar's progress text and its remaining-time guess. ProgressPercentText and
 * RemainingText turn numbers into panel text, and RemainingEstimator smooths the projected total
 * time over the steps of a run. ProgressDisplay counts nested Begin and End calls and changes its
 * panels only for the outermost pair. The window reads the panels after each call.
 */
#include "shell/Progress.h"

#include <algorithm>
#include <cstdint>

namespace mzt::shell {

std::string ProgressPercentText(int64_t position, int64_t maximum) {
    if (maximum <= 0) {
        return {};
    }
    // A negative position shows as 0; the product stays within 64 bits.
    int64_t c = std::clamp<int64_t>(position, 0, INT64_MAX / 1000) * 1000 / maximum;
    if (c < 100) {
        return std::to_string(c / 10) + "." + std::to_string(c % 10) + "%";
    }
    return std::to_string(c / 10) + "%";
}

std::string RemainingText(int64_t r) {
    if (r <= 0) {
        return {};
    }
    if (r < 5) {
        return "5 sec";
    }
    if (r < 55) {
        // 5..14 -> 10, 15..24 -> 20, ... 45..54 -> 50
        return std::to_string((r + 5) / 10 * 10) + " sec";
    }
    if (r < 90) {
        return "1 min";
    }
    if (r < 150) {
        return "2 min";
    }
    return std::to_string(r / 60) + " min";
}

std::optional<int64_t> RemainingEstimator::Step(int64_t e, int64_t position, int64_t m) {
    if (m > 0 && position > 0 && e > 5000) {
        if (!estimate_) {
            // The first estimate is half again the elapsed time, and each step after that moves it
            // one eighth of the way toward the projected total.
            estimate_ = e * 3 / 2;
        }
        constexpr int64_t kLimit = 2147483647;
        // e * m / position, limited; e * m alone could leave 64 bits.
        int64_t projected = (e > INT64_MAX / m) ? kLimit : e * m / position;
        projected = std::clamp<int64_t>(projected, 0, kLimit);
        estimate_ = (7 * *estimate_ + projected) / 8;
    }
    if (e <= 10000) {
        return std::nullopt;
    }
    int64_t g = estimate_.value_or(0);
    // Before the first quarter, up to 35 % is added, fading out in a straight line. With g=40000,
    // m=100 and position 5: 40000 + 20 * 14000 / 25 = 51200, and at e=12000 that gives 39 seconds.
    if (m > 4 && position < m / 4) {
        const int64_t quarter = m / 4;
        g = g + (quarter - position) * (g * 35 / 100) / quarter;
    }
    // When no estimate exists yet (no positive position), g is 0 and the result is 0 seconds,
    // which RemainingText shows as empty.
    return std::max<int64_t>(g - e, 0) / 1000;
}

bool ProgressDisplay::Begin(std::string_view title, int64_t maximum, int64_t nowMs, bool estimation,
                            std::string_view panel1Now) {
    // An inner Begin only counts its level and leaves the running display's panels, start time and
    // estimator as they are.
    if (++nesting_ > 1) {
        return false;
    }
    maximum_ = maximum;
    position_ = 0;
    startMs_ = nowMs;
    panel2_ = std::string(title);
    panel3_ = "0%";
    estimation_ = estimation;
    estimator_ = RemainingEstimator();
    if (estimation_) {
        savedPanel1_ = std::string(panel1Now);
        panel1_ = "?";
    }
    return true;
}

bool ProgressDisplay::Step(int64_t position, int64_t nowMs) {
    if (nesting_ != 1) {
        return false;
    }
    position_ = position;
    panel3_ = ProgressPercentText(position, maximum_);
    if (!estimation_) {
        return false;
    }
    const auto remaining = estimator_.Step(nowMs - startMs_, position, maximum_);
    if (!remaining) {
        return false;
    }
    std::string text = RemainingText(*remaining);
    // True only when the shown text actually changes, so equal estimates do not make the window
    // redraw.
    if (text == panel1_) {
        return false;
    }
    panel1_ = std::move(text);
    return true;
}

bool ProgressDisplay::End() {
    if (nesting_ == 0) {
        return false;
    }
    if (--nesting_ > 0) {
        return false;
    }
    if (estimation_) {
        panel1_ = savedPanel1_;
    }
    panel2_.clear();
    panel3_.clear();
    // The bar ends at its maximum, whatever the last step was.
    position_ = maximum_;
    return true;
}

}  // namespace mzt::shell
