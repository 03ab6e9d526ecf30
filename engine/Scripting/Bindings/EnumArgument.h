#pragma once
// Enumeration values that scripts hand over as numbers (included by binding files only). A number
// outside the enumeration never becomes one: the call is refused with a warning row that names
// it, the value and the accepted range, and the object keeps what it had.
#include <optional>

namespace QOREngine {

// True when value lies in first..last; otherwise the warning row, and false.
bool isEnumArgumentInRange(const char* call, int value, int first, int last);

// The value as the enumeration when it lies in first..last; otherwise the warning row, and
// nothing: `if (auto mode = enumArgument(...)) object.setMode(*mode);`
template <typename Enum>
std::optional<Enum> enumArgument(const char* call, int value, Enum first, Enum last) {
    if (!isEnumArgumentInRange(call, value, static_cast<int>(first), static_cast<int>(last))) return std::nullopt;
    return static_cast<Enum>(value);
}

}  // namespace QOREngine
