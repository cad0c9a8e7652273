// Errors as values for the C++ interface: tarvex::error carries the
// tarvex_error number and the same text the C API leaves in tarvex_strerror;
// tarvex::result<T> holds a T or an error and behaves like
// std::expected<T, tarvex::error> (operator bool, *, ->, value(), error()).
// Nothing here throws; reading value() of a failed result is a caller bug
// (checked by assert).
#ifndef TARVEX_RESULT_HPP
#define TARVEX_RESULT_HPP

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tarvex_structs.h"

namespace tarvex {

class error {
  public:
    error() = default;
    error(int code, std::string text) : code_(code), text_(std::move(text)) {}

    // One of enum tarvex_error, or a number of the layer that made it.
    int code() const noexcept { return code_; }
    const std::string &text() const noexcept { return text_; }

  private:
    int code_ = TARVEX_OK;
    std::string text_;
};

template <class T> class [[nodiscard]] result {
  public:
    using value_type = T;
    using error_type = tarvex::error;

    result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    result(tarvex::error e) : v_(std::in_place_index<1>, std::move(e)) {}
    // A value made in place from `args`.
    template <class... Args>
    explicit result(std::in_place_t, Args &&...args)
        : v_(std::in_place_index<0>, std::forward<Args>(args)...)
    {
    }

    explicit operator bool() const noexcept { return v_.index() == 0; }
    bool has_value() const noexcept { return v_.index() == 0; }

    T &value() & { return assert(has_value()), std::get<0>(v_); }
    const T &value() const & { return assert(has_value()), std::get<0>(v_); }
    T &&value() && { return assert(has_value()), std::get<0>(std::move(v_)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const tarvex::error &error() const & { return assert(!has_value()), std::get<1>(v_); }

    template <class U> T value_or(U &&other) const &
    {
        return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(other));
    }

  private:
    std::variant<T, tarvex::error> v_;
};

// result<void>: success, or an error.
template <> class [[nodiscard]] result<void> {
  public:
    result() = default;
    result(tarvex::error e) : ok_(false), e_(std::move(e)) {}

    explicit operator bool() const noexcept { return ok_; }
    bool has_value() const noexcept { return ok_; }
    void value() const { assert(ok_); }
    const tarvex::error &error() const & { return assert(!ok_), e_; }

  private:
    bool ok_ = true;
    tarvex::error e_;
};

} // namespace tarvex

#endif
