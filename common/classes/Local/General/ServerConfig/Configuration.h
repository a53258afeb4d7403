#pragma once
// Configuration: the remote configuration, the game's tunable economy as one signed JSON document. The singleton
// fetches it from the configuration service (a client id first, then the configuration query), checks its
// salted MD5 signature, keeps the last adopted answer in the internal file "kacf", falls back on that copy or on
// the default copy in the bundle, and parses the adopted document into typed sections that the store, the map,
// the result screen, the HUD and analytics read. Each parse posts Events::ConfigurationUpdated.
// With the service's address unset the game is offline: every update parses the cached or bundled copy.
// What the service sends is bounded: the client id by length and characters, each answer by size, a document by
// the number of values the parse may walk and the length of each text it takes. A served answer is checked and
// parsed on the configuration's worker thread; the main thread gets the bounded document. So is the cached copy,
// read once (and again after a new answer replaced it) and kept.
// Main thread only (but for that worker); made on first use, lives until process exit.

#include "common/classes/Local/General/ServerConfig/BalanceConfiguration.h"
#include "common/classes/Local/General/ServerConfig/BowlConfiguration.h"
#include "common/classes/Local/General/ServerConfig/EnergyConfiguration.h"
#include "common/classes/Local/General/ServerConfig/SaleConfiguration.h"
#include "common/classes/Local/General/ServerConfig/StarWayConfiguration.h"
#include "common/classes/Local/General/ServerConfig/StoreConfiguration.h"
#include "kaframework/ios/JSONWrapper.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class KaData;
class KaString;
class task_queue;

class Configuration {
public:
    // Per-store build data: the bundle's default document and the data version sent to the service.
    struct StoreSpecific {
        std::string configFile;
        std::string dataVersion;
    };
    static const std::unordered_map<std::string, StoreSpecific>& storeSpecifics();
    // The build's store.
    static constexpr const char* STORE_NAME = "AppleAppStore";
    // The cache of the last adopted answer, under the internal path.
    static constexpr const char* CACHE_FILE = "kacf";
    // Time-out of the client-id and configuration requests, seconds (DEFAULT_REQUEST_TIMEOUT; tests shorten it).
    static constexpr float DEFAULT_REQUEST_TIMEOUT = 10.0f;
    static float requestTimeout;
    // The longest client id kept: the answer of the client-id request is read no further.
    static constexpr size_t MAX_CLIENT_ID_LENGTH = 128;
    // The largest configuration answer taken; a longer one is a failed request.
    static constexpr size_t MAX_ANSWER_SIZE = 4u * 1024u * 1024u;
    // The most values (objects, arrays and the values in them) a document keeps; the rest is cut off unread.
    static constexpr size_t MAX_DOCUMENT_VALUES = 20000;
    // The longest text the parse takes from a document; a longer one reads as missing.
    static constexpr size_t MAX_TEXT_LENGTH = 256;

    ~Configuration();

    static Configuration* instance();
    // Ends the singleton (tests; process exit does it too). The next instance() starts from nothing.
    static void destroyInstance();

    // Starts a refresh from the service: the configuration query with the stored client id, or a client-id
    // request first. Offline, the cached or bundled copy is parsed at once, or, while the cache is still being
    // read on the worker, at the delivery that brings it.
    void update();
    void requestClientIdThenConfig();
    // clientId may be null.
    void requestConfig(const KaString* clientId);
    // Adopts the answer (data may be null; ok only for a whole status-200 answer), else the cache, else the
    // bundle's default, parses every section and posts Events::ConfigurationUpdated. The answer is checked on the
    // calling thread: the service's answers go through receiveAnswer instead. A cache read under way on the worker
    // is not waited for: what is kept (else the bundle's default) serves, and the cached copy once its read lands.
    void handleResponse(KaData* data, bool ok);
    // What the configuration request's completion does: as handleResponse, but a served answer is checked, parsed
    // and cached on the worker, and the rest runs at a later delivery of the main thread's queue.
    void receiveAnswer(KaData* data, bool ok);
    // Served answers still being checked (their result not yet delivered).
    static size_t checksInFlight();

    // The signature check: at least 46 bytes, beginning with {"hash":", bytes 9 to 40 the lower-case MD5 of salt
    // followed by bytes 45 to the end.
    static bool validate(const KaData* data, const KaString* salt);
    static bool validate(const uint8_t* bytes, size_t length, const std::string& salt);
    // The signed text of a JSON object's source text: {"hash":"<signature>", followed by the object's members.
    // ok false (and "") for a text that is not a non-empty JSON object or already has a "hash" member.
    static std::string sign(const std::string& objectText, const std::string& salt, bool* ok);
    // The document a text gives when it passes validate and is a JSON object, cut to MAX_DOCUMENT_VALUES values.
    static std::optional<JSONWrapper> documentFrom(const uint8_t* bytes, size_t length, const std::string& salt);
    // value itself when it holds at most MAX_DOCUMENT_VALUES values; else a copy cut short there (*cut set).
    static Json::Value bounded(Json::Value value, bool* cut = nullptr);
    // A client id the service may give: 1 to MAX_CLIENT_ID_LENGTH of A-Z, a-z, 0-9, ".", "_", "-".
    static bool isValidClientId(const std::string& id);
    // "d.m.yyyy" (COMMON_COHORT_DAY) as "yyyy-mm-dd"; "" gives "--".
    static std::string installationDate(const std::string& cohortDay);

    // Parses every section from the document (null: no document); now is the system clock in Unix seconds.
    void parseSections(const JSONWrapper* document, int64_t now);
    // The bundle's default document, read and checked on first use; null when it is missing or fails its check.
    // Sections a served document lacks take their values from it.
    const JSONWrapper* bundleDefaults();

    // Whether a parse ran since the last update.
    bool loaded = false;
    std::optional<JSONWrapper> document;
    std::string id;
    std::unique_ptr<StoreConfiguration> store;
    std::unique_ptr<SaleConfiguration> sales;
    std::unique_ptr<BowlConfiguration> bowl;
    std::map<int, StarWayConfiguration::Reward> resultRewards;
    std::unique_ptr<EnergyConfiguration> energy;
    std::unique_ptr<BalanceConfiguration> balance;

    // Asks the store model for the product data of the catalogue once the whole document is parsed; the store
    // installs it (empty = nobody).
    static std::function<void()>& productDataRequest();

private:
    Configuration();
    // The end of every response: served is the checked answer (none when it failed or there was none); then the
    // cache, the bundle's default, the parse and the event.
    void finishResponse(bool fromServer, std::optional<JSONWrapper> served);
    // The end of a refresh without a usable answer: finishResponse now, or once the cache read arrives.
    void finishWithoutAnswer(bool fromServer);
    // Starts reading the cache on the worker when no copy is kept and the file exists; true while it is under way.
    bool cacheReadUnderWay();
    // The kept copy of the cache; null when there is none, it failed, or its read is still under way.
    const JSONWrapper* cachedCopy();
    // A copy kept in a file (the cache, the bundle's default) through the one JSON file reader: a damaged cache is
    // moved aside, a damaged bundle copy is only logged; either way the next source serves. Any thread.
    static std::optional<JSONWrapper> readSignedFile(const std::string& path, const char* source, bool bundled,
                                                     const std::string& salt);
    void parseStore(const JSONWrapper& doc);
    void parseSales(const JSONWrapper& doc, int64_t now);
    void parseBowl(const JSONWrapper& doc);
    void parseResultRewards(const JSONWrapper& doc);
    void parseEnergy(const JSONWrapper& doc);
    void parseBalance(const JSONWrapper& doc, bool hasDocument);

    std::optional<JSONWrapper> bundleDefaults_;
    bool bundleDefaultsRead_ = false;
    // The cache read on the worker: its copy, once there; none while no read was started since the cache changed.
    std::shared_future<std::shared_ptr<const std::optional<JSONWrapper>>> cacheRead_;
    // A refresh waits for the cache read (and whether it had a served answer that failed).
    bool awaitingCache_ = false;
    bool awaitingFromServer_ = false;
    // Checks served answers and reads the cache off the main thread; made on first use, joined when the singleton
    // ends.
    std::unique_ptr<task_queue> checker_;
};
