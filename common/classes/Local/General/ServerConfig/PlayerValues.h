#pragma once
// PlayerValues: the player's persisted values that the remote configuration and the server time read and write,
// addressed by their preference keys. PlayerDataValues, the one in use, reads and writes the player's record
// itself; tests may install another. Times and tamper-evident integers are 64-bit. Main thread.

#include <cstdint>
#include <string>
#include <vector>

class PlayerValues {
public:
    // One write of a batch: a tamper-evident value (secure) or a plain integer preference.
    struct Write {
        std::string key;
        int64_t value;
        bool secure;
    };

    virtual ~PlayerValues() = default;

    // A plain string preference; "" when missing.
    virtual std::string getString(const std::string& key) = 0;
    // Written without saving the store.
    virtual void setString(const std::string& key, const std::string& value) = 0;
    // A plain integer preference; 0 when missing.
    virtual int getInt(const std::string& key) = 0;
    // Written without saving the store.
    virtual void setDouble(const std::string& key, double value) = 0;
    // A tamper-evident integer; 0 when missing.
    virtual int64_t getSecure(const std::string& key) = 0;
    // Every write together: the tamper-evident ones signed once and saved, the plain ones not saved at once.
    virtual void writeBatch(const std::vector<Write>& writes) = 0;

    // The installed values; PlayerDataValues until another is installed.
    static PlayerValues& instance();
    // Not owned; null goes back to the default.
    static void install(PlayerValues* values);
};

// The player's record: plain values are preferences of the application's store (Preferences::instance), the
// "SS_" values its tamper-evident values (checked on reading, a batch signed once and saved). A key that is no
// tamper-evident value reads 0 and is not written, with a log line; with no store, reads give their empty value
// and writes are dropped with a log line.
class PlayerDataValues : public PlayerValues {
public:
    std::string getString(const std::string& key) override;
    void setString(const std::string& key, const std::string& value) override;
    int getInt(const std::string& key) override;
    void setDouble(const std::string& key, double value) override;
    int64_t getSecure(const std::string& key) override;
    void writeBatch(const std::vector<Write>& writes) override;
};
