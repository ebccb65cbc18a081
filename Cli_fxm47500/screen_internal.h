#pragma once
// What the screen's own files share and the module does not export.

#include "params/filter_state.h"

#include <optional>
#include <utility>

namespace Cli_fxm47500 {
class TfrmEntradSai;
}

namespace fxm47500 {

// The filter as the binding reads it, taken now from the screen's controls and the module's texts.
params::FilterState captureFilter(const Cli_fxm47500::TfrmEntradSai& screen);

// While it lives, the report action that made it runs on one captured filter. An action run
// inside another gives the outer one its filter back when it ends.
class ActionFilter {
public:
    ActionFilter(std::optional<params::FilterState>& slot, params::FilterState captured)
        : slot_(slot), outer_(std::exchange(slot, std::move(captured)))
    {
    }
    ~ActionFilter() { slot_ = std::move(outer_); }
    ActionFilter(const ActionFilter&) = delete;
    ActionFilter& operator=(const ActionFilter&) = delete;

private:
    std::optional<params::FilterState>& slot_;
    std::optional<params::FilterState> outer_;
};

} // namespace fxm47500
