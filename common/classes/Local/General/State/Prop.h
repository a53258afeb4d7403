#pragma once
// Prop<T>: one named, typed value of the player's record in the preferences store (T = bool, int, double or
// std::string as UTF-8). It caches nothing: every get and set goes to the process's store, and a set never
// saves it. A value never written reads as false, 0, 0.0 or "". Props live for the process; before the store
// exists a get answers the zero value and a set is dropped, both with a log line.

#include "kaframework/core/Preferences.h"

#include <string>

class KaString;

class PropBase {
public:
    explicit PropBase(const char* key);
    ~PropBase();
    PropBase(const PropBase&) = delete;
    PropBase& operator=(const PropBase&) = delete;

    // Writes the zero value (the key exists afterwards).
    virtual void reset() const = 0;
    const KaString* key() const { return key_; }

protected:
    // The store, or null (logged) before there is one.
    Preferences* store() const;

    KaString* key_;
};

template <class T>
class Prop;

template <>
class Prop<bool> : public PropBase {
public:
    using PropBase::PropBase;
    bool get() const {
        Preferences* p = store();
        return p && p->getBooleanForKey(key_);
    }
    void set(bool value) const {
        if (Preferences* p = store()) {
            p->setBooleanForKey(value, key_, false);
        }
    }
    void reset() const override { set(false); }
};

template <>
class Prop<int> : public PropBase {
public:
    using PropBase::PropBase;
    int get() const {
        Preferences* p = store();
        return p ? p->getIntForKey(key_) : 0;
    }
    void set(int value) const {
        if (Preferences* p = store()) {
            p->setIntForKey(value, key_, false);
        }
    }
    void reset() const override { set(0); }
};

template <>
class Prop<double> : public PropBase {
public:
    using PropBase::PropBase;
    double get() const {
        Preferences* p = store();
        return p ? p->getDoubleForKey(key_) : 0.0;
    }
    void set(double value) const {
        if (Preferences* p = store()) {
            p->setDoubleForKey(value, key_, false);
        }
    }
    void reset() const override { set(0.0); }
};

template <>
class Prop<std::string> : public PropBase {
public:
    using PropBase::PropBase;
    std::string get() const;
    // The text up to its first NUL byte.
    void set(const std::string& value) const;
    void reset() const override { set(""); }
    // set(get() + text).
    const Prop& operator+=(const std::string& text) const;
};
