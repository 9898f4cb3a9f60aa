// How the game reports an error: a function that can fail returns a Result, which holds either
// its value or a one-line reason, written for the person who started the game ("cannot open
// the font /usr/share/fonts/DejaVuSans.ttf"). Status is the Result of a function with no
// value. A failure is made from Failure{"reason"}. Errors are not thrown; only a fault of the
// program itself (asking for a picture that does not exist) is.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace clutch {

struct Failure {
    std::string message;
};

template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure f) : message_(std::move(f.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Why it failed; empty when it did not.
    const std::string& message() const { return message_; }

    // The value. Asking a failure for it is a fault of the caller: the program stops with the
    // reason (for things the build itself makes, which a player cannot lack).
    T& value() & { return check(), *value_; }
    const T& value() const& { return check(), *value_; }
    T&& value() && { return check(), std::move(*value_); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

  private:
    void check() const {
        if (ok()) return;
        std::fprintf(stderr, "clutch: %s\n", message_.c_str());
        std::abort();
    }

    std::optional<T> value_;
    std::string message_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure f) : failed_(true), message_(std::move(f.message)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }

  private:
    bool failed_ = false;
    std::string message_;
};

using Status = Result<void>;

} // namespace clutch
