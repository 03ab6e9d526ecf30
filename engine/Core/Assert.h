#pragma once
// Engine assertions are reported, not fatal: the failed expression, file, line and function
// are logged as an Error row and execution continues.

namespace QOREngine {
void reportAssertion(const char* expression, const char* file, int line, const char* function);
}

#define QOR_ASSERT(expr)                                                                         \
    do {                                                                                         \
        if (!(expr)) ::QOREngine::reportAssertion(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__); \
    } while (0)

// Reports the assertion and evaluates to the condition, for "assert then bail out" code.
#define QOR_CHECK(expr)                                                                          \
    ((expr) ? true                                                                               \
            : (::QOREngine::reportAssertion(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__), false))
