#pragma once
// Install attribution on this platform: the client reads "attribution.json" in the data folder, a JSON object of
// conversion data ("install_status": "Organic" or another text, "media_source": the source's name), at every app
// launch it is told of, on a reader thread of its own (another program writes the file), and answers later on the
// main thread, through its queue: the object as conversion data, the organic answer {"install_status": "Organic"}
// when there is no file, and a failure (with a log line, the file left where it is) when the file is damaged or
// cannot be read. The main thread never waits for the reader.
// The answer reaches the game through the delegate proxy that the client was given; the proxy forwards it to its
// delegate when it has one. The holder, the client and the proxy live for the process.

#include <json/value.h>

#include <memory>
#include <string>

class KaDictionary;

namespace KaNative::OutsideFile {
enum class Load;
}

// The attribution client's answers. Not owned by whoever calls it.
class AttributionDelegate {
public:
    virtual void onConversionDataReceived(KaDictionary* data) = 0;
    virtual void onConversionDataFailure() = 0;

protected:
    ~AttributionDelegate() = default;
};

// Adapts the client's answers to an AttributionDelegate: the data as an autoreleased KaDictionary. Without a
// delegate both answers are dropped.
class AttributionDelegateProxy {
public:
    AttributionDelegate* delegate() const { return delegate_; }
    // Not retained; null stops forwarding.
    void setDelegate(AttributionDelegate* delegate) { delegate_ = delegate; }

    void conversionDataReceived(const Json::Value& data);
    void conversionDataRequestFailed();

private:
    AttributionDelegate* delegate_ = nullptr;
};

// The attribution client, held by a shared pointer (the holder's): an answer that lands after the client has gone
// is dropped.
class InstallAttributionImpl : public std::enable_shared_from_this<InstallAttributionImpl> {
public:
    // The keys of the conversion data and the organic install status.
    static constexpr const char* INSTALL_STATUS = "install_status";
    static constexpr const char* MEDIA_SOURCE = "media_source";
    static constexpr const char* ORGANIC = "Organic";
    static constexpr const char* FILE_NAME = "attribution.json";
    // The largest file read: conversion data is a few short texts; a larger file is taken as damaged, unread.
    static constexpr long MAX_FILE_SIZE = 64 * 1024;

    // The credentials the client is set up with (kept, not needed by the local file).
    void setDeveloperKey(const std::string& key) { developerKey_ = key; }
    void setAppId(const std::string& appId) { appId_ = appId; }
    const std::string& developerKey() const { return developerKey_; }
    const std::string& appId() const { return appId_; }
    // The proxy that receives the answers (not owned; null: answers are dropped).
    void setDelegate(AttributionDelegateProxy* proxy) { proxy_ = proxy; }
    AttributionDelegateProxy* delegate() const { return proxy_; }

    // One app launch (main thread): the file is read on the reader, and the answer goes through the proxy at a
    // later delivery of the main-thread queue. A launch told while a read is under way is answered by that read.
    void trackAppLaunch();
    // Blocks until the reader has nothing left to do (tests; never the frame loop). The answers then wait in the
    // main-thread queue.
    static void waitForReader();

private:
    void answer(KaNative::OutsideFile::Load load, const Json::Value& data);

    bool reading_ = false;
    std::string developerKey_;
    std::string appId_;
    AttributionDelegateProxy* proxy_ = nullptr;
};

// The process-wide holder of the client.
class InstallAttribution {
public:
    // Made on first use.
    static InstallAttribution* sharedInstance();
    InstallAttributionImpl* impl() const { return impl_.get(); }

private:
    std::shared_ptr<InstallAttributionImpl> impl_ = std::make_shared<InstallAttributionImpl>();
};
