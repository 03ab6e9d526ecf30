/*
 * Inclusive range check behind enumArgument; a refusal just logs and returns false, leaving the
 * caller to skip its work.
 */
#include "Scripting/Bindings/EnumArgument.h"

#include "Core/Log/Log.h"

namespace QOREngine {

bool isEnumArgumentInRange(const char* call, int value, int first, int last) {
    if (value >= first && value <= last) return true;
    QOR_LOG_WARNING("%s: %d is out of range (%d to %d); refused.", call, value, first, last);
    return false;
}

}  // namespace QOREngine
