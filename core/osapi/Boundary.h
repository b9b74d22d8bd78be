// The C interface's guard against C++ exceptions.
//
// No exception may cross an exported function: the caller is C. An exported
// function whose work may throw (standard containers and strings throw
// std::bad_alloc when memory runs out) runs that work through
// OVXOsapi_guardedCall, which catches whatever is thrown, logs it (out of
// resources for std::bad_alloc) under the function's name, and answers the
// function's documented failure value.
#pragma once

#include <type_traits>
#include <utility>

// Logs the exception being handled; called from inside a catch block.
void OVXOsapi_logBoundaryException(const char *method) noexcept;

// body() or, when it throws, failValue.
template <typename R, typename F>
inline R OVXOsapi_guardedCall(const char *method, R failValue, F &&body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        OVXOsapi_logBoundaryException(method);
        return failValue;
    }
}

// The same for a function that answers nothing: its failure shows in what
// body leaves (an error flag, an output left as it was).
template <typename F>
inline void OVXOsapi_guardedCall(const char *method, F &&body) noexcept {
    static_assert(std::is_void_v<decltype(std::forward<F>(body)())>, "give a failure value");
    try {
        std::forward<F>(body)();
    } catch (...) {
        OVXOsapi_logBoundaryException(method);
    }
}
