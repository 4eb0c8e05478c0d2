#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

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

} // namespace JsonValues
