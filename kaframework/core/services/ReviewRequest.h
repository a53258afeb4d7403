#pragma once
// The store's link to this application's review page (makeReviewUrl) and the delegate of a rate-the-app question
// (ReviewRequestDelegate), which records the answer in two preferences and opens the review page on a yes.
// Store links are web pages here (the store's web address is a setting), since only http and https links open.

#include "kaframework/ios/KaObject.h"

#include <functional>
#include <string>

class KaString;

// Autoreleased: the review link for the store identifier. Below system version 7.0 the review page form, else
// the application page form; versions compare numerically, part by part. The first form reads the system's
// version; the second takes it (tests).
KaString* makeReviewUrl(const KaString* appId);
KaString* makeReviewUrl(const KaString* appId, const std::string& systemVersion);

class ReviewRequestDelegate : public KaObject {
public:
    using DismissHandler = std::function<void(int buttonIndex)>;

    // "KEY_DONT_ASK": set true by buttons 1 and 2. "KEY_SHOW_COUNTUP": set 0 by button 0.
    static const KaString* const KEY_DONT_ASK;
    static const KaString* const KEY_SHOW_COUNTUP;

    // Takes one extra reference to itself, given up after the answer: the delegate outlives its alert alone.
    ReviewRequestDelegate* init() override;
    void dealloc() override;
    const char* className() const override { return "ReviewRequestDelegate"; }

    // The answer: records it (without saving the preferences), opens the review page for button 1, calls the
    // dismiss handler, then gives up the self-reference.
    void alertViewDidDismissWithButtonIndex(int index);

    // Owned by the delegate and freed with it; the setter does not free a previous handler.
    DismissHandler* dismissHandler() const { return dismissHandler_; }
    void setDismissHandler(DismissHandler* handler) { dismissHandler_ = handler; }

private:
    DismissHandler* dismissHandler_ = nullptr;
};
