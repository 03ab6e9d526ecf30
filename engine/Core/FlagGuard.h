#pragma once
// Sets a flag for the length of a scope (a walk or a pass under way) and clears it at the end,
// however the scope is left.

namespace QOREngine {

class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace QOREngine
