#pragma once
// A property-list value: what the defaults store keeps and what dictionaries of settings hold.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Foundation {

class PropertyValue;
using Data = std::vector<std::uint8_t>;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue>;

class PropertyValue {
public:
    enum class Type { Bool, Integer, Double, String, Data, Array, Dictionary };

    PropertyValue(bool v) : value_(v) {}
    PropertyValue(int v) : value_(std::int64_t{v}) {}
    PropertyValue(std::int64_t v) : value_(v) {}
    // Any other integer type (sizes, counts) is kept as a 64-bit integer.
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    PropertyValue(T v) : value_(static_cast<std::int64_t>(v)) {}
    PropertyValue(float v) : value_(double{v}) {}
    PropertyValue(double v) : value_(v) {}
    PropertyValue(const char* v) : value_(std::string(v)) {}
    PropertyValue(std::string v) : value_(std::move(v)) {}
    PropertyValue(Data v) : value_(std::move(v)) {}
    PropertyValue(PropertyArray v) : value_(std::move(v)) {}
    PropertyValue(PropertyDictionary v) : value_(std::move(v)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNumber() const { return type() == Type::Bool || type() == Type::Integer || type() == Type::Double; }

    // Exact reads: the value when it has that type, else none.
    const bool* asBool() const { return std::get_if<bool>(&value_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
    const double* asDouble() const { return std::get_if<double>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const Data* asData() const { return std::get_if<Data>(&value_); }
    const PropertyArray* asArray() const { return std::get_if<PropertyArray>(&value_); }
    const PropertyDictionary* asDictionary() const { return std::get_if<PropertyDictionary>(&value_); }

    // Coercing reads, as the defaults store does them: numbers and booleans convert among
    // themselves (a double read as an integer is truncated toward zero); a string converts when
    // it holds a number, and "YES"/"true" are true, "NO"/"false" false (any case); else none.
    std::optional<double> numberValue() const;
    std::optional<std::int64_t> integerValue() const;
    std::optional<bool> boolValue() const;

    bool operator==(const PropertyValue& other) const = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Data, PropertyArray, PropertyDictionary> value_;
};

} // namespace Foundation
