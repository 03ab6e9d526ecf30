// Core script functions: the log functions, the descriptor's script view, the bitwise
// functions on 32-bit integers and isDebugMode.
#include <cmath>
#include <cstdint>
#include <string>

#include "Core/Log/Log.h"
#include "Main/QORApplicationDescriptor.h"
#include "Scripting/Bindings/BindingsPCH.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// Script numbers become 32-bit integers by wrapping (4294967295 is -1); non-finite values are 0.
uint32_t toBits(double value) {
    // NaN and the infinities have no integer value: fmod of an infinity is NaN, and casting NaN to
    // an integer is undefined behaviour.
    if (!std::isfinite(value)) return 0;
    // Drops the fraction towards zero, so -1.5 wraps as -1 and not as -2.
    double truncated = std::trunc(value);
    const double range = 4294967296.0;
    // fmod keeps the sign of its first argument, so the result lies strictly between -4294967296
    // and 4294967296. Adding the range to a negative one brings it into 0 to 4294967295, where the
    // cast below is well defined: 4294967301 gives 5, and -1 gives 4294967295.
    truncated = std::fmod(truncated, range);
    if (truncated < 0) truncated += range;
    return static_cast<uint32_t>(truncated);
}
// Going through int32_t makes a set top bit come back as a negative number: 0xFFFFFFFF gives -1. A
// double holds each 32-bit integer exactly, so nothing is lost.
double fromBits(uint32_t bits) { return static_cast<double>(static_cast<int32_t>(bits)); }

double bitwiseAnd(double a, double b) { return fromBits(toBits(a) & toBits(b)); }
double bitwiseOr(double a, double b) { return fromBits(toBits(a) | toBits(b)); }
double bitwiseXor(double a, double b) { return fromBits(toBits(a) ^ toBits(b)); }
// Because results are signed, bitwiseNot(0) is -1 and bitwiseNot(5) is -6.
double bitwiseNot(double a) { return fromBits(~toBits(a)); }
// The count is masked to 0 to 31, since shifting a 32-bit value by 32 or more is undefined in C++.
// A count of 33 shifts by 1, and 1 shifted by 31 gives -2147483648.
double bitwiseShiftLeft(double a, double n) { return fromBits(toBits(a) << (toBits(n) & 31u)); }
// Arithmetic: the sign bit is copied in.
double bitwiseShiftRight(double a, double n) {
    const uint32_t bits = toBits(a);
    const uint32_t count = toBits(n) & 31u;
    uint32_t shifted = bits >> count;
    // The unsigned shift above fills with zeros, so a negative input gets its top count bits set
    // here. For -8 shifted by 1, 0xFFFFFFF8 becomes 0x7FFFFFFC, the mask is 0x80000000, and the
    // result 0xFFFFFFFC is -4. With a count of 0 the mask would be empty.
    if ((bits & 0x80000000u) && count) shifted |= ~(0xFFFFFFFFu >> count);
    return fromBits(shifted);
}

// A fixed answer: a script that asks takes its non-debug path.
bool isDebugMode() { return false; }

}  // namespace

void registerCoreBindings(lua_State* L) {
    using namespace luabind;
    using D = QORApplicationDescriptor;
    // module has no name here, so the functions below become Lua globals.
    module(L)[
        def("AllowDebug", &scriptAllowDebug),
        def("WriteDebug", &scriptWriteDebug),
        def("WriteInfo", &scriptWriteInfo),
        def("WriteWarning", &scriptWriteWarning),
        def("WriteError", &scriptWriteError),
        // Read-only options; scripts reach the application's copy through Application.
        class_<D>("QORApplicationDescriptor")
            .def_readonly("optionsMenuButtonEnabled", &D::optionsMenuButtonEnabled)
            .def_readonly("optionsSoundVolumeEnabled", &D::optionsSoundVolumeEnabled)
            .def_readonly("optionsMusicVolumeEnabled", &D::optionsMusicVolumeEnabled)
            .def_readonly("optionsFullScreenEnabled", &D::optionsFullScreenEnabled)
            .def_readonly("optionsWideScreenEnabled", &D::optionsWideScreenEnabled)
            .def_readonly("optionsUseCustomCursorEnabled", &D::optionsUseCustomCursorEnabled)
            .def_readonly("externalLinksEnabled", &D::externalLinksEnabled)
            .def_readonly("forceCustomCursor", &D::forceCustomCursor)
            .def_readonly("extraContent", &D::extraContent)
            .def_readonly("allowScreenshots", &D::allowScreenshots),
        def("bitwise_and", &bitwiseAnd),
        def("bitwise_or", &bitwiseOr),
        def("bitwise_xor", &bitwiseXor),
        def("bitwise_not", &bitwiseNot),
        def("bitwise_shift_left", &bitwiseShiftLeft),
        def("bitwise_shift_right", &bitwiseShiftRight),
        def("isDebugMode", &isDebugMode)
    ];
}

}  // namespace QOREngine
