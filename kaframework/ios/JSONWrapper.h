#pragma once
// JSONWrapper: typed, path-addressed read access to a parsed JSON value ("/store/start_sale/discount/",
// "bowl/rewards"). A path is member names separated by "/"; a leading slash is optional, a trailing one harmless,
// and "" or "/" is the value itself. Every lookup reports what went wrong through a ParseError code instead of
// failing; the caller decides whether to fall back to a default. Values are jsoncpp's; nothing is written back.

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

namespace json {

using Value = Json::Value;
// An array, fetched whole: the caller iterates it.
using Array = std::vector<Json::Value>;

// Deepest nesting of arrays and objects that a parse accepts.
constexpr int MAX_DEPTH = 256;

// The one parse of JSON text under every reader of the program. Any failure (not JSON, trailing garbage, nesting
// deeper than MAX_DEPTH, an exception of the library) answers false with the reason in *errors, out untouched.
// specialFloats reads NaN and the infinities, as the files we write them to hold them.
bool parse(std::string_view text, Value& out, std::string* errors = nullptr, bool specialFloats = false);

// The text as a JSON value. Not JSON (trailing garbage included), or nested deeper than MAX_DEPTH levels: a null
// value, *ok false and a log line.
Value Deserialize(std::string_view text, bool* ok = nullptr);

} // namespace json

class JSONWrapper {
public:
    // 0 no error; 1 wrong type (at the end of the path, or a value along it that is not an object); 2 key missing.
    using ParseError = int;
    static constexpr ParseError NoError = 0;
    static constexpr ParseError WrongType = 1;
    static constexpr ParseError KeyMissing = 2;

    template <class T>
    struct ReturnType {
        T value{};
        ParseError error = NoError;
    };

    JSONWrapper() = default;
    explicit JSONWrapper(const Json::Value& value) : value_(value) {}

    // T is bool, int (a JSON integer that fits 32 bits), std::string, JSONWrapper (any kind) or json::Array.
    // error is required; a code already in it skips the lookup, so the first failure of a run wins. On failure
    // the empty value of T comes back (false, 0, "", a wrapper over null, no elements) and the code is set.
    template <class T>
    T value(std::string_view path, ParseError* error) const;

    // The same lookup with its own code, paired with the value.
    template <class T>
    ReturnType<T> value(std::string_view path) const {
        ReturnType<T> found;
        found.value = value<T>(path, &found.error);
        return found;
    }

    // One wrapper per element of the array at path, in order; empty unless the code is 0.
    template <class T = JSONWrapper>
    ReturnType<std::vector<T>> vector(std::string_view path) const;

    // The lookup with a fresh code, or the default when that code is not 0. When error is given the code is
    // stored there, 0 included (overwriting an earlier code).
    template <class T>
    T valueOr(std::string_view path, const T& defaultValue, ParseError* error = nullptr) const {
        ParseError code = NoError;
        T found = value<T>(path, &code);
        if (error) {
            *error = code;
        }
        return code == NoError ? found : defaultValue;
    }
    std::string valueOr(std::string_view path, const char* defaultValue, ParseError* error = nullptr) const {
        return valueOr<std::string>(path, std::string(defaultValue), error);
    }

    template <class T = JSONWrapper>
    std::vector<T> vectorOr(std::string_view path, const std::vector<T>& defaultValue,
                            ParseError* error = nullptr) const {
        ReturnType<std::vector<T>> found = vector<T>(path);
        if (error) {
            *error = found.error;
        }
        return found.error == NoError ? found.value : defaultValue;
    }

    const Json::Value& json() const { return value_; }

private:
    // The value at path, or null with the code set; null at once when a code is already set.
    const Json::Value* resolve(std::string_view path, ParseError* error) const;

    Json::Value value_;
};

template <>
bool JSONWrapper::value<bool>(std::string_view path, ParseError* error) const;
template <>
int JSONWrapper::value<int>(std::string_view path, ParseError* error) const;
template <>
std::string JSONWrapper::value<std::string>(std::string_view path, ParseError* error) const;
template <>
JSONWrapper JSONWrapper::value<JSONWrapper>(std::string_view path, ParseError* error) const;
template <>
json::Array JSONWrapper::value<json::Array>(std::string_view path, ParseError* error) const;
template <>
JSONWrapper::ReturnType<std::vector<JSONWrapper>> JSONWrapper::vector<JSONWrapper>(std::string_view path) const;
