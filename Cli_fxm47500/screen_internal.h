#pragma once
// What the screen's own files share and the module does not export.

namespace fxm47500 {

// While a report action validates, the focus moves the rules make must not start the date
// editors' exit checks as well: one action shows at most one message.
struct ActionScope {
    ActionScope() { ++depth(); }
    ~ActionScope() { --depth(); }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth()
    {
        static int d = 0;
        return d;
    }
};

} // namespace fxm47500
