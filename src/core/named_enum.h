#pragma once

// Enumerations that travel as names: in stored files, command arguments and provider answers a
// value is its name, and the program holds the enumerator. EnumNames<E> names the two functions
// that cross between them; the record tables (core/record_fields.h) and the argument tables
// (commands/command_args.h) read and write every such enumeration through it.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellix::core {

// Specialised beside each named enumeration: `parse` gives the value a name stands for (none for
// any other text), `name` the text parse reads back.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = requires(std::string_view text, E value) {
    { EnumNames<E>::parse(text) } -> std::same_as<std::optional<E>>;
    { EnumNames<E>::name(value) } -> std::convertible_to<std::string_view>;
};

// The enumerator whose name stands at its own position in `names`; none for any other text. For
// enumerations numbered 0, 1, … in the order of their names.
template <class E, std::size_t N>
constexpr std::optional<E> enum_at_name(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
    return EnumNames<E>::name(value);
}

// A name that came from outside for an E: the value when the text names one, otherwise the text
// itself, kept so the place that needs a value refuses it as it always has and a stored file
// writes it back unchanged. Compares equal to an enumerator only when it holds that value.
template <NamedEnum E>
class Named {
  public:
    constexpr Named() = default;
    constexpr Named(E value) : value_(value) {}  // implicit: an enumerator is always a known name

    static Named from_name(std::string_view text) {
        Named out;
        out.value_ = EnumNames<E>::parse(text);
        if (!out.value_) out.unknown_ = std::string(text);
        return out;
    }

    constexpr std::optional<E> value() const { return value_; }
    // The value's name, or the text that names none.
    constexpr std::string_view name() const {
        return value_ ? enum_name(*value_) : std::string_view(unknown_);
    }

    bool operator==(const Named&) const = default;
    constexpr bool operator==(E other) const { return value_ == other; }

  private:
    std::optional<E> value_;
    std::string unknown_;
};

template <class T>
inline constexpr bool is_named = false;
template <class E>
inline constexpr bool is_named<Named<E>> = true;

}  // namespace pellix::core
