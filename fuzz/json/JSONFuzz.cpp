// Untrusted text through the JSON reader and the path lookups: the first line is a path, the rest a document.
// Every lookup form runs on the path, on its variants with extra slashes and on each element of an array there.

#include "kaframework/ios/JSONWrapper.h"
#include "kaframework/ios/KaLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

volatile size_t sink;

void lookUp(const JSONWrapper& doc, std::string_view path) {
    JSONWrapper::ParseError error = 0;
    size_t total = static_cast<size_t>(doc.value<int>(path, &error));
    error = 0;
    total += doc.value<bool>(path, &error);
    error = 0;
    total += doc.value<std::string>(path, &error).size();
    error = 0;
    total += doc.value<JSONWrapper>(path, &error).json().size();
    total += doc.value<json::Array>(path).value.size();
    total += doc.valueOr(path, "default", &error).size();
    total += static_cast<size_t>(doc.valueOr<int>(path, 3));
    total += doc.vectorOr<JSONWrapper>(path, {}, &error).size();
    sink = total + static_cast<size_t>(error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KaLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const JSONWrapper doc(json::Deserialize(text));
    const std::string path1 = "/" + std::string(path);
    const std::string path2 = std::string(path) + "/";
    for (std::string_view p : {path, std::string_view(path1), std::string_view(path2), std::string_view("/")}) {
        lookUp(doc, p);
    }
    for (const JSONWrapper& element : doc.vector<JSONWrapper>(path).value) {
        lookUp(element, path);
    }
    return 0;
}
