// Errors as values for the C++ interface: tarvex::error carries the error
// number (its code() as the C API's int, its kind() as enum class errc) and
// the same text the C API leaves in tarvex_strerror; it converts to a
// std::error_code of tarvex::error_category(). tarvex::result<T> holds a T or
// an error and behaves like std::expected<T, tarvex::error> (operator bool,
// *, ->, value(), error(), value_or, and_then, transform, or_else), and
// converts to it where the standard library has it. Nothing here throws:
// reading value() of a failed result, or error() of a successful one, is a
// caller bug that ends the program with a message on stderr, in every build.
#ifndef TARVEX_RESULT_HPP
#define TARVEX_RESULT_HPP

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
#endif

#include "tarvex_export.h"
#include "tarvex_structs.h"
#include "tarvex_text.h"

namespace tarvex {

// The error numbers by name: errc::trunc is TARVEX_ETRUNC, ...
enum class errc : int {
#define TVX_ERRC(ident, number, message) ident = number,
#include "def_frame/errc.def"
};

} // namespace tarvex

template <> struct std::is_error_code_enum<tarvex::errc> : std::true_type {};

namespace tarvex {

// The category of errc in std::error_code: name() "tarvex", message() the
// number's meaning.
TARVEX_EXTERN const std::error_category &error_category() noexcept;
inline std::error_code make_error_code(errc e) noexcept
{
    return {static_cast<int>(e), error_category()};
}

class error {
  public:
    error() = default;
    error(int code, std::string text) : code_(code), text_(std::move(text)) {}
    error(errc code, std::string text) : code_(static_cast<int>(code)), text_(std::move(text)) {}

    // One of enum tarvex_error or tarvex_text_error.
    int code() const noexcept { return code_; }
    errc kind() const noexcept { return static_cast<errc>(code_); }
    const std::string &text() const noexcept { return text_; }

    operator std::error_code() const noexcept { return make_error_code(kind()); }

    // Equal errors have the same number and text; an error is equal to its
    // errc.
    friend bool operator==(const error &, const error &) = default;
    friend bool operator==(const error &e, errc c) noexcept { return e.kind() == c; }

  private:
    int code_ = TARVEX_OK;
    std::string text_;
};

// An error as its text (the category's message when it has none).
inline std::ostream &operator<<(std::ostream &o, errc c)
{
    return o << error_category().message(static_cast<int>(c));
}
inline std::ostream &operator<<(std::ostream &o, const error &e)
{
    if (e.text().empty())
        return o << e.kind();
    return o << e.text();
}

namespace detail {
// The end of a program that read what a result does not hold.
[[noreturn, gnu::cold]] inline void bad_access(const char *what, const error *e)
{
    std::fprintf(stderr, "tarvex::result: %s%s%s\n", what, e ? ": " : "",
                 e ? e->text().c_str() : "");
    std::abort();
}
} // namespace detail

template <class T> class result;

namespace detail {
template <class R> struct is_result : std::false_type {};
template <class U> struct is_result<result<U>> : std::true_type {};
template <class F, class... A>
using invoked = std::remove_cvref_t<std::invoke_result_t<F, A...>>;
} // namespace detail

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

    T &value() & { return *get(); }
    const T &value() const & { return *get(); }
    T &&value() && { return std::move(*get()); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return get(); }
    const T *operator->() const { return get(); }

    const tarvex::error &error() const &
    {
        if (const tarvex::error *e = std::get_if<1>(&v_))
            return *e;
        detail::bad_access("error() of a result that holds a value", nullptr);
    }

    template <class U> T value_or(U &&other) const &
    {
        return has_value() ? *std::get_if<0>(&v_) : static_cast<T>(std::forward<U>(other));
    }
    template <class U> T value_or(U &&other) &&
    {
        return has_value() ? std::move(*std::get_if<0>(&v_))
                           : static_cast<T>(std::forward<U>(other));
    }

    // f(value) giving a result<U>, or this error as a result<U>.
    template <class F> auto and_then(F &&f) const &
    {
        using R = detail::invoked<F, const T &>;
        static_assert(detail::is_result<R>::value, "and_then: f must return a tarvex::result");
        return has_value() ? std::invoke(std::forward<F>(f), *get()) : R(error());
    }
    template <class F> auto and_then(F &&f) &&
    {
        using R = detail::invoked<F, T &&>;
        static_assert(detail::is_result<R>::value, "and_then: f must return a tarvex::result");
        return has_value() ? std::invoke(std::forward<F>(f), std::move(*get())) : R(error());
    }
    // result<U> of f(value), or this error.
    template <class F> auto transform(F &&f) const &
    {
        using U = detail::invoked<F, const T &>;
        if (!has_value())
            return result<U>(error());
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f), *get());
            return result<U>();
        } else {
            return result<U>(std::invoke(std::forward<F>(f), *get()));
        }
    }
    template <class F> auto transform(F &&f) &&
    {
        using U = detail::invoked<F, T &&>;
        if (!has_value())
            return result<U>(error());
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f), std::move(*get()));
            return result<U>();
        } else {
            return result<U>(std::invoke(std::forward<F>(f), std::move(*get())));
        }
    }
    // This value, or f(error) giving a result<T>.
    template <class F> result or_else(F &&f) const &
    {
        static_assert(std::is_same_v<detail::invoked<F, const tarvex::error &>, result>,
                      "or_else: f must return the same tarvex::result");
        return has_value() ? *this : std::invoke(std::forward<F>(f), error());
    }
    template <class F> result or_else(F &&f) &&
    {
        static_assert(std::is_same_v<detail::invoked<F, const tarvex::error &>, result>,
                      "or_else: f must return the same tarvex::result");
        return has_value() ? std::move(*this) : std::invoke(std::forward<F>(f), error());
    }

#if defined(__cpp_lib_expected)
    operator std::expected<T, tarvex::error>() const &
    {
        if (has_value())
            return *get();
        return std::unexpected(error());
    }
    operator std::expected<T, tarvex::error>() &&
    {
        if (has_value())
            return std::move(*get());
        return std::unexpected(error());
    }
#endif

  private:
    T *get()
    {
        if (T *v = std::get_if<0>(&v_))
            return v;
        detail::bad_access("value() of a failed result", std::get_if<1>(&v_));
    }
    const T *get() const
    {
        if (const T *v = std::get_if<0>(&v_))
            return v;
        detail::bad_access("value() of a failed result", std::get_if<1>(&v_));
    }

    std::variant<T, tarvex::error> v_;
};

// result<void>: success, or an error. The error lives in a union, made
// only on failure: a success, the common case of every call, is one flag
// to set and to test.
template <> class [[nodiscard]] result<void> {
  public:
    using value_type = void;
    using error_type = tarvex::error;

    result() noexcept {}
    result(tarvex::error e) : ok_(false) { new (&e_) tarvex::error(std::move(e)); }
    result(const result &o) : ok_(o.ok_)
    {
        if (!ok_)
            new (&e_) tarvex::error(o.e_);
    }
    result(result &&o) noexcept : ok_(o.ok_)
    {
        if (!ok_)
            new (&e_) tarvex::error(std::move(o.e_));
    }
    result &operator=(const result &o)
    {
        if (this != &o) {
            reset();
            if (!o.ok_)
                new (&e_) tarvex::error(o.e_);
            ok_ = o.ok_;
        }
        return *this;
    }
    result &operator=(result &&o) noexcept
    {
        if (this != &o) {
            reset();
            if (!o.ok_)
                new (&e_) tarvex::error(std::move(o.e_));
            ok_ = o.ok_;
        }
        return *this;
    }
    ~result() { reset(); }

    explicit operator bool() const noexcept { return ok_; }
    bool has_value() const noexcept { return ok_; }
    void value() const
    {
        if (!ok_)
            detail::bad_access("value() of a failed result", &e_);
    }
    void operator*() const { value(); }
    const tarvex::error &error() const &
    {
        if (ok_)
            detail::bad_access("error() of a result that holds a value", nullptr);
        return e_;
    }

    template <class F> auto and_then(F &&f) const
    {
        using R = detail::invoked<F>;
        static_assert(detail::is_result<R>::value, "and_then: f must return a tarvex::result");
        return ok_ ? std::invoke(std::forward<F>(f)) : R(e_);
    }
    template <class F> auto transform(F &&f) const
    {
        using U = detail::invoked<F>;
        if (!ok_)
            return result<U>(e_);
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f));
            return result<U>();
        } else {
            return result<U>(std::invoke(std::forward<F>(f)));
        }
    }
    template <class F> result or_else(F &&f) const
    {
        static_assert(std::is_same_v<detail::invoked<F, const tarvex::error &>, result>,
                      "or_else: f must return a tarvex::result<void>");
        return ok_ ? *this : std::invoke(std::forward<F>(f), e_);
    }

#if defined(__cpp_lib_expected)
    operator std::expected<void, tarvex::error>() const
    {
        if (ok_)
            return {};
        return std::unexpected(e_);
    }
#endif

  private:
    void reset() noexcept
    {
        if (!ok_) {
            e_.~error();
            ok_ = true;
        }
    }

    bool ok_ = true;
    union {
        tarvex::error e_;
    };
};

} // namespace tarvex


#endif
