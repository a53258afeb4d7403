#pragma once
// The platform's user defaults: typed values by key, kept as one JSON object in "preferences.json" in the
// data folder and written atomically on synchronize. Each write keeps the file it replaces as the previous
// generation ("preferences.json.previous"). A file that cannot be read or parsed is moved aside (never
// overwritten) and the values come from the previous generation, put back in the file's place at once, else start
// empty; a missing file beside a previous generation is taken the same way. Temporary files of a write that a kill
// cut short are removed.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KaNative {

class UserDefaults {
public:
    static constexpr const char* FILE_NAME = "preferences.json";
    // Appended to the file's path to name its previous generation.
    static constexpr const char* PREVIOUS_SUFFIX = ".previous";

    // The defaults of the current data folder, loaded on first use and again when the data folder changed.
    static std::shared_ptr<UserDefaults> standard();
    // Drops the loaded defaults, so the next standard() reads the file again as a new process would.
    static void resetStandard();

    // Loads path; an empty path gives defaults that live in memory only.
    explicit UserDefaults(std::string path);

    // A missing key answers 0, 0.0, false or a null value; numbers convert between the numeric getters.
    int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    Json::Value objectForKey(const std::string& key) const;

    void setInteger(int64_t value, const std::string& key);
    void setFloat(float value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setBool(bool value, const std::string& key);
    // Strings and numbers; a null value removes the key.
    void setObject(const Json::Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    std::vector<std::string> allKeys() const;
    Json::Value dictionaryRepresentation() const;

    // Writes the values when they changed since the last write; false (logged) when they could not be written.
    // Values whose text would be larger than the reader takes are never written (logged once): the file keeps the
    // last values that fit.
    bool synchronize();

    const std::string& path() const { return path_; }

private:
    void load();
    // Loads the previous generation after the file was found damaged or missing, and writes it back as the file
    // (atomically); true when it served.
    bool restorePrevious(const std::string& previous);
    // Makes the file on disk the previous generation, before a write replaces it.
    void keepPrevious();
    void store(const std::string& key, Json::Value value);

    mutable std::mutex mutex_;
    std::string path_;
    Json::Value values_{Json::objectValue};
    bool dirty_ = false;
    // False when a damaged file could not be moved aside: writing would destroy it.
    bool writable_ = true;
    // Whether the values' being too large for the file has been logged since they last fitted.
    bool toldTooLarge_ = false;
    // Whether a previous generation that could not be kept has been logged.
    bool toldNoPrevious_ = false;
};

} // namespace KaNative
