#include "kaframework/ios/JSONWrapper.h"

#include "kaframework/ios/KaLog.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace json {

bool parse(std::string_view text, Value& out, std::string* errors, bool specialFloats) {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = specialFloats;
    builder["stackLimit"] = MAX_DEPTH;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Value root;
    std::string reason;
    bool parsed = false;
    // jsoncpp reports an over-deep document (and running out of memory) by throwing; that stays in here.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &reason);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!parsed) {
        if (errors) {
            *errors = reason.empty() ? std::string("not a JSON document") : reason;
        }
        return false;
    }
    out = std::move(root);
    return true;
}

Value Deserialize(std::string_view text, bool* ok) {
    Value root;
    std::string errors;
    const bool parsed = parse(text, root, &errors);
    if (!parsed) {
        KaLog::warning("JSON: not a valid document: %s", errors.c_str());
    }
    if (ok) {
        *ok = parsed;
    }
    return root;
}

} // namespace json

namespace {

// The found value converted when it is of the kind asked for; the empty value and a code otherwise.
template <class T, class Accept, class Convert>
T kindChecked(const Json::Value* found, JSONWrapper::ParseError* error, Accept accept, Convert convert) {
    if (!found) {
        return T{};
    }
    if (!accept(*found)) {
        *error = JSONWrapper::WrongType;
        return T{};
    }
    return convert(*found);
}

} // namespace

const Json::Value* JSONWrapper::resolve(std::string_view path, ParseError* error) const {
    if (*error != NoError) {
        return nullptr;
    }
    const Json::Value* current = &value_;
    while (!path.empty() && path != "/") {
        if (!current->isObject()) {
            *error = WrongType;
            return nullptr;
        }
        if (path.front() == '/') {
            path.remove_prefix(1);
        }
        const size_t slash = path.find('/');
        const std::string_view key = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
        const Json::Value* member = current->find(key.data(), key.data() + key.size());
        if (!member) {
            *error = KeyMissing;
            return nullptr;
        }
        current = member;
    }
    return current;
}

template <>
bool JSONWrapper::value<bool>(std::string_view path, ParseError* error) const {
    return kindChecked<bool>(
        resolve(path, error), error, [](const Json::Value& v) { return v.isBool(); },
        [](const Json::Value& v) { return v.asBool(); });
}

// Only the integer kinds; one beyond 32 bits cannot be an int either.
template <>
int JSONWrapper::value<int>(std::string_view path, ParseError* error) const {
    return kindChecked<int>(
        resolve(path, error), error,
        [](const Json::Value& v) { return (v.type() == Json::intValue || v.type() == Json::uintValue) && v.isInt(); },
        [](const Json::Value& v) { return v.asInt(); });
}

template <>
std::string JSONWrapper::value<std::string>(std::string_view path, ParseError* error) const {
    return kindChecked<std::string>(
        resolve(path, error), error, [](const Json::Value& v) { return v.isString(); },
        [](const Json::Value& v) { return v.asString(); });
}

template <>
JSONWrapper JSONWrapper::value<JSONWrapper>(std::string_view path, ParseError* error) const {
    return kindChecked<JSONWrapper>(
        resolve(path, error), error, [](const Json::Value&) { return true; },
        [](const Json::Value& v) { return JSONWrapper(v); });
}

template <>
json::Array JSONWrapper::value<json::Array>(std::string_view path, ParseError* error) const {
    return kindChecked<json::Array>(
        resolve(path, error), error, [](const Json::Value& v) { return v.isArray(); },
        [](const Json::Value& v) { return json::Array(v.begin(), v.end()); });
}

template <>
JSONWrapper::ReturnType<std::vector<JSONWrapper>> JSONWrapper::vector<JSONWrapper>(std::string_view path) const {
    ReturnType<std::vector<JSONWrapper>> result;
    ReturnType<json::Array> elements = value<json::Array>(path);
    result.error = elements.error;
    result.value.reserve(elements.value.size());
    for (const Json::Value& element : elements.value) {
        result.value.emplace_back(element);
    }
    return result;
}
