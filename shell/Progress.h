// The progress display of the status bar: the percentage text, the
// remaining-time estimate and the nesting of begin/end pairs. The window
// draws what this holds after each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mzt::shell {

// Tenths of a percent c = trunc(position * 1000 / maximum): "c/10.c%10%"
// below 10 %, else "c/10%". Empty when the maximum is not above 0.
std::string ProgressPercentText(int64_t position, int64_t maximum);

// Remaining seconds as the status bar shows them: 0 empty; 1..4 "5 sec";
// 5..14 "10 sec"; ... 45..54 "50 sec"; 55..89 "1 min"; 90..149 "2 min";
// from 150 on r/60 followed by " min".
std::string RemainingText(int64_t seconds);

// The smoothed estimate of a progress run's total time.
class RemainingEstimator {
  public:
    // Feeds one step taken `elapsedMs` after the start. Returns the remaining
    // seconds once more than 10000 ms have elapsed, else nullopt.
    std::optional<int64_t> Step(int64_t elapsedMs, int64_t position, int64_t maximum);
    // The current estimate of the total time in ms; nullopt before the first.
    std::optional<int64_t> Estimate() const { return estimate_; }

  private:
    std::optional<int64_t> estimate_;
};

// The nestable progress display (panels 1 to 4 of the status bar). Only the
// outermost begin/end pair shows anything.
class ProgressDisplay {
  public:
    // True when this began the outermost display: the window then creates the
    // bar (0..maximum, position 0). `panel1Now` is panel 1's text, saved when
    // `estimation` is on and restored at the end.
    bool Begin(std::string_view title, int64_t maximum, int64_t nowMs, bool estimation,
               std::string_view panel1Now);
    // Moves the outermost display; steps of inner displays are ignored.
    // True when panel 1 changed.
    bool Step(int64_t position, int64_t nowMs);
    // True when the outermost display ended: the window removes the bar and
    // shows Panel1() again when estimation was on. A surplus end is ignored.
    bool End();

    bool Running() const { return nesting_ > 0; }
    int Nesting() const { return nesting_; }
    bool Estimating() const { return estimation_; }
    // Panel 1 while estimating (and its restored text after the end).
    const std::string& Panel1() const { return panel1_; }
    const std::string& Panel2() const { return panel2_; }
    const std::string& Panel3() const { return panel3_; }
    int64_t BarPosition() const { return position_; }
    int64_t BarMaximum() const { return maximum_; }

  private:
    int nesting_ = 0;
    bool estimation_ = false;
    int64_t startMs_ = 0;
    int64_t maximum_ = 0;
    int64_t position_ = 0;
    std::string savedPanel1_;
    std::string panel1_;
    std::string panel2_;
    std::string panel3_;
    RemainingEstimator estimator_;
};

}  // namespace mzt::shell
