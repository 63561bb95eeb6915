#pragma once
// A value or the reason there is none: what every recoverable failure (a file, the network, the
// store) returns. The shape of std::expected, which neither GCC 12 nor the web build's libc++
// has yet. By default the reason is a message for people; a loader whose callers act on the kind
// of fault gives its own error type.
//
//   Result<Replay> r = ReadSomething(path);
//   if (!r) return Fail("cannot read " + path + ": " + r.error());
//   Use(r.value());
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace bw {

// The failing side of a Result, as std::unexpected is: `return Fail("why");`.
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> Fail(E&& error) {
    return {std::forward<E>(error)};
}
inline Failure<std::string> Fail(const char* message) { return {std::string(message)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(const T& value) : v_(std::in_place_index<0>, value) {}
    Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Failure<F>&& failure) : v_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asking a failure for its value, or a success for its error, is a programming error.
    T& value() & { return std::get<0>(Checked(true)); }
    const T& value() const& { return std::get<0>(Checked(true)); }
    // By value, so that a loop over a temporary's value() holds no dangling reference.
    T value() && { return std::get<0>(std::move(Checked(true))); }
    const E& error() const { return std::get<1>(Checked(false)); }
    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? std::get<0>(v_) : T(std::forward<U>(fallback));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    // As std::expected: equal to a value only when it holds that value.
    template <class U>
    friend bool operator==(const Result& r, const U& v) {
        return r.ok() && std::get<0>(r.v_) == v;
    }

private:
    std::variant<T, E>& Checked(bool wantValue) {
        if (ok() != wantValue) throw std::logic_error(wantValue ? "Result: no value" : "Result: no error");
        return v_;
    }
    const std::variant<T, E>& Checked(bool wantValue) const {
        if (ok() != wantValue) throw std::logic_error(wantValue ? "Result: no value" : "Result: no error");
        return v_;
    }

    std::variant<T, E> v_;
};

// Success that carries nothing, or the reason for failure.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Failure<F>&& failure) : error_(std::move(failure.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const {
        if (!failed_) throw std::logic_error("Result: no error");
        return error_;
    }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace bw
