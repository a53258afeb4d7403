#pragma once
// Install attribution on this platform: the client reads "attribution.json" in the data folder, a JSON object of
// conversion data ("install_status": "Organic" or another text, "media_source": the source's name), at every app
// launch it is told of (on a thread of its own: another program writes it), and answers before the launch call
// returns, on the calling thread (the main thread): the object as conversion data,
// the organic answer {"install_status": "Organic"} when there is no file, and a failure (with a log line, the file
// left where it is) when the file is damaged or cannot be read.
// The answer reaches the game through the delegate proxy that the client was given; the proxy forwards it to its
// delegate when it has one. The holder, the client and the proxy live for the process.

#include <json/value.h>

#include <memory>
#include <string>

class KaDictionary;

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

// The attribution client.
class InstallAttributionImpl {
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

    // One app launch: reads the file and answers through the proxy.
    void trackAppLaunch();

private:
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
