#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

// Values read from JSON documents that came from outside (a camera, an agent, the cloud). Nothing
// here throws, whatever the document holds.
namespace JsonValues {

// The integer a JSON value holds when it is an integer number within [low, high]; none for any
// other number (fractions, values out of range), any other type or a missing value.
template<typename Json>
std::optional<qint64> integerFrom(const Json &value,
                                  qint64 low = std::numeric_limits<qint64>::min(),
                                  qint64 high = std::numeric_limits<qint64>::max()) {
    qint64 number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedNumber = value.template get<std::uint64_t>();
        if (unsignedNumber > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        number = qint64(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.template get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

// The integer member `key` of an object, as above; none when the value is not an object.
template<typename Json>
std::optional<qint64> integerMember(const Json &object, const char *key,
                                    qint64 low = std::numeric_limits<qint64>::min(),
                                    qint64 high = std::numeric_limits<qint64>::max()) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return integerFrom(*it, low, high);
}

// The integer a JSON value holds, held to [low, high] when it lies outside (also beyond 64 bits);
// none for any other number or type.
template<typename Json>
std::optional<qint64> clampedIntegerFrom(const Json &value, qint64 low, qint64 high) {
    if (value.is_number_unsigned() &&
        value.template get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return high;
    const std::optional<qint64> number = integerFrom(value);
    if (!number)
        return std::nullopt;
    return std::clamp(*number, low, high);
}

// `value` times a positive `factor`, held within [low, high] instead of overflowing.
constexpr qint64 clampedProduct(qint64 value, qint64 factor,
                                qint64 low = std::numeric_limits<qint64>::min(),
                                qint64 high = std::numeric_limits<qint64>::max()) {
    Q_ASSERT(factor > 0);
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    const qint64 product = value > most / factor    ? most
                           : value < least / factor ? least
                                                    : value * factor;
    return std::clamp(product, low, high);
}

// The deepest nesting of arrays and objects a document from outside may have. The parser itself
// keeps its own stack, but copying, writing and walking a document recurse once per level: a
// deeper document is refused before it is parsed.
inline constexpr int maxDepth = 64;

// The message of the parse error a document nested too deeply fails with.
inline constexpr const char *tooDeepMessage = "JSON nested deeper than 64 levels";

// The offset of the first bracket that opens a level deeper than `limit` (outside strings), or
// none. Exact for every valid JSON text; for any other text the parser fails anyway.
constexpr std::optional<std::size_t> tooDeepAt(std::string_view text, int limit = maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

// A JSON document from outside: the parser's errors, and a parse error (101, at the offending
// bracket) for nesting deeper than maxDepth, found before anything is parsed.
template<typename Json> Json parsed(std::string_view text) {
    if (const auto at = tooDeepAt(text))
        throw Json::parse_error::create(101, *at + 1, tooDeepMessage, nullptr);
    return Json::parse(text);
}

// Whether a JSON error is the refusal of a document nested too deeply.
inline bool isTooDeep(const std::exception &error) {
    return std::string_view(error.what()).ends_with(tooDeepMessage);
}

} // namespace JsonValues
