#include "kaframework/ios/JSONWrapper.h"

#include "kaframework/ios/KaLog.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace json {

Value Deserialize(std::string_view text, bool* ok) {
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Value root;
    std::string errors;
    bool parsed = false;
    // jsoncpp reports an over-deep document by throwing; that stays in here.
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
    }
    if (!parsed) {
        KaLog::warning("JSON: not a valid document: %s", errors.c_str());
        root = Value();
    }
    if (ok) {
        *ok = parsed;
    }
    return root;
}

} // namespace json

const Json::Value* JSONWrapper::resolve(std::string_view path, ParseError* error) const {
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
    if (*error != NoError) {
        return false;
    }
    const Json::Value* found = resolve(path, error);
    if (!found) {
        return false;
    }
    if (!found->isBool()) {
        *error = WrongType;
        return false;
    }
    return found->asBool();
}

template <>
int JSONWrapper::value<int>(std::string_view path, ParseError* error) const {
    if (*error != NoError) {
        return 0;
    }
    const Json::Value* found = resolve(path, error);
    if (!found) {
        return 0;
    }
    // Only the integer kinds; one beyond 32 bits cannot be an int either.
    const bool integer = found->type() == Json::intValue || found->type() == Json::uintValue;
    if (!integer || !found->isInt()) {
        *error = WrongType;
        return 0;
    }
    return found->asInt();
}

template <>
std::string JSONWrapper::value<std::string>(std::string_view path, ParseError* error) const {
    if (*error != NoError) {
        return {};
    }
    const Json::Value* found = resolve(path, error);
    if (!found) {
        return {};
    }
    if (!found->isString()) {
        *error = WrongType;
        return {};
    }
    return found->asString();
}

template <>
JSONWrapper JSONWrapper::value<JSONWrapper>(std::string_view path, ParseError* error) const {
    if (*error != NoError) {
        return {};
    }
    const Json::Value* found = resolve(path, error);
    return found ? JSONWrapper(*found) : JSONWrapper();
}

template <>
json::Array JSONWrapper::value<json::Array>(std::string_view path, ParseError* error) const {
    if (*error != NoError) {
        return {};
    }
    const Json::Value* found = resolve(path, error);
    if (!found) {
        return {};
    }
    if (!found->isArray()) {
        *error = WrongType;
        return {};
    }
    return json::Array(found->begin(), found->end());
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
