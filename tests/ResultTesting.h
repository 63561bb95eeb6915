#pragma once
// Results in assertions: ASSERT_TRUE(Succeeded(file.Save(o, t))) shows the error when it fails.
#include <gtest/gtest.h>

#include <string>

#include "platform/Result.h"

namespace bw {

template <class E>
std::string MessageOf(const E& error) {
    if constexpr (requires { error.message(); }) return error.message();
    else if constexpr (requires { error.message; }) return error.message;
    else return std::string(error);
}

// The error's message, or nothing on success.
template <class T, class E>
std::string Why(const Result<T, E>& r) {
    return r ? std::string() : MessageOf(r.error());
}

template <class T, class E>
testing::AssertionResult Succeeded(const Result<T, E>& r) {
    if (r) return testing::AssertionSuccess();
    return testing::AssertionFailure() << MessageOf(r.error());
}

}  // namespace bw
