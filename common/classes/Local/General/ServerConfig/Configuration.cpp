/*
 * Fetches the remote configuration, checks its signature, and turns the document into the store,
 * sale, bowl, energy, balance and result reward settings. update obtains a client id if none is
 * kept, then asks for the document; the answer is checked, parsed and cached on a worker, and the
 * result is posted back to the main thread. Without a usable answer the cached copy serves, then
 * the bundle's. Each path ends in finishResponse, which adopts a document, parses its sections and
 * posts ConfigurationUpdated. Completions carry the generation they started in, so that none
 * reaches a later singleton.
 */
#include "common/classes/Local/General/ServerConfig/Configuration.h"

#include "common/classes/EventBus/EventBus.h"
#include "common/classes/Local/Events/Events.h"
#include "common/classes/Local/General/ServerConfig/PlayerValues.h"
#include "kaframework/core/platform/Device.h"
#include "kaframework/core/platform/JsonFile.h"
#include "kaframework/core/platform/LocalNotification.h"
#include "kaframework/core/platform/MainThreadQueue.h"
#include "kaframework/core/platform/Paths.h"
#include "kaframework/core/platform/net/Http.h"
#include "kaframework/core/platform/net/ServiceSettings.h"
#include "kaframework/core/services/ApplicationFunctionality.h"
#include "kaframework/ios/FileManager.h"
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaLog.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Md5.h"
#include "kaframework/ios/ProcessHooks.h"
#include "kaframework/ios/TaskQueue.h"
#include "kaframework/net/Loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// The signature is read by position, before any JSON parsing. The prefix fills bytes 0 to 8, the
// 32 digits bytes 9 to 40, then come the closing quote, the comma and two spare bytes (41 to 44),
// so the signed text starts at 45. Changing one of these constants means changing the others and
// the literal that sign puts after the digest.
constexpr char ENVELOPE_PREFIX[] = "{\"hash\":\"";
constexpr size_t PREFIX_SIZE = sizeof ENVELOPE_PREFIX - 1;
constexpr size_t SIGNATURE_SIZE = 32;
constexpr size_t SIGNED_START = 45;
// The notification that announces the return sale.
constexpr int RETURN_SALE_NOTIFICATION = 42;
// The start sale's reminder comes this long before it ends.
constexpr int64_t START_SALE_REMINDER_LEAD = 7200;

// Bumped by destroyInstance: a completion of an earlier singleton's request is dropped.
uint64_t generation = 0;
// Answers handed to the worker whose result the main thread has not taken yet.
std::atomic<size_t> checking{0};
// Whether this parse has logged a text over the bound already (one line per parse).
bool toldLongText = false;
// Gives access to the slot without filling it, so completions can ask whether a singleton exists;
// instance is the one that creates it.
std::unique_ptr<Configuration>& holder() {
    static std::unique_ptr<Configuration> configuration;
    return configuration;
}

int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The text as UTF-8 once more: a malformed sequence becomes U+FFFD, as reading the bytes as text does.
std::string asUtf8Text(const uint8_t* bytes, size_t length) {
    // The wrapper object is released by hand once its text has been copied out.
    KaString* text = kaAlloc<KaString>()->initWithUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
    std::string out = text->getUtf8();
    release(text);
    return out;
}

// An int member, or the fallback when it is missing or no 32-bit JSON integer.
int intAt(const JSONWrapper& w, std::string_view path, int fallback) {
    return w.valueOr<int>(path, fallback);
}

// A 64-bit JSON integer (times), or the fallback.
int64_t int64At(const JSONWrapper& w, std::string_view path, int64_t fallback) {
    JSONWrapper::ParseError error = JSONWrapper::NoError;
    JSONWrapper found = w.value<JSONWrapper>(path, &error);
    const Json::Value& v = found.json();
    // A number with a fraction, a text or an unsigned value above the int64 range all give the
    // fallback; nothing is converted or cut to fit.
    if (error != JSONWrapper::NoError || (v.type() != Json::intValue && v.type() != Json::uintValue) || !v.isInt64()) {
        return fallback;
    }
    return v.asInt64();
}

// A text member; one longer than the bound is a server's mistake and reads as missing.
std::string stringAt(const JSONWrapper& w, std::string_view path) {
    std::string text = w.valueOr(path, "");
    if (text.size() > Configuration::MAX_TEXT_LENGTH) {
        if (!toldLongText) {
            toldLongText = true;
            KaLog::warning("Configuration: a text of %zu bytes at %.*s is longer than %zu: read as missing",
                           text.size(), static_cast<int>(path.size()), path.data(), Configuration::MAX_TEXT_LENGTH);
        }
        return std::string();
    }
    return text;
}

// Values in v, counting up to limit (the walk stops there).
size_t countValues(const Json::Value& v, size_t limit) {
    // A container counts as one value besides its children, so [1,2] counts 3. Each child gets
    // only what is left of the limit, so the result does not pass a limit of 1 or more and a huge
    // document is not walked to its end.
    size_t n = 1;
    if (v.isArray() || v.isObject()) {
        for (const Json::Value& child : v) {
            if (n >= limit) {
                break;
            }
            n += countValues(child, limit - n);
        }
    }
    return n;
}

// A copy of v holding at most budget values, containers cut short where it runs out.
Json::Value boundedCopy(const Json::Value& v, size_t& budget) {
    // The budget must be at least 1 on entry, because it is unsigned and is lowered at once; the
    // loop below checks it before each child. With a budget of 3, [1,[2,3]] becomes [1,[]]: the
    // outer array, the 1 and the inner array use it up.
    --budget;
    if (!v.isArray() && !v.isObject()) {
        return v;
    }
    Json::Value out(v.isArray() ? Json::arrayValue : Json::objectValue);
    for (auto it = v.begin(); it != v.end() && budget > 0; ++it) {
        if (v.isArray()) {
            out.append(boundedCopy(*it, budget));
        } else {
            out[it.name()] = boundedCopy(*it, budget);
        }
    }
    return out;
}

// The document's "hash": a signature is 32 lower-case hexadecimal digits; anything else is kept as "".
std::string signatureOf(const JSONWrapper& document) {
    std::string hash = document.valueOr("hash", "");
    // The size is tested first, and upper-case digits are refused, so two spellings of one digest
    // cannot pass as different hashes.
    bool digest = hash.size() == 32 && std::all_of(hash.begin(), hash.end(), [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                  });
    return digest ? hash : std::string();
}

// Minutes as seconds, kept within int.
int minutesToSeconds(int minutes) {
    // Widened before multiplying: 40,000,000 minutes are 2,400,000,000 seconds, more than an int
    // holds, and come out as 2,147,483,647.
    int64_t seconds = static_cast<int64_t>(minutes) * 60;
    return static_cast<int>(
        std::clamp<int64_t>(seconds, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The room left is tested before adding, since signed overflow is undefined. Times and durations
// come from the document, so a huge duration has to end at the limit and not wrap into the past.
int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) {
        return std::numeric_limits<int64_t>::max();
    }
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) {
        return std::numeric_limits<int64_t>::min();
    }
    return a + b;
}

// The current locale's country, upper case ("pt-BR" gives "BR"); "" when the locale names none.
std::string localeCountry() {
    std::string language = Device::getPreferredLanguage();
    size_t dash = language.find('-');
    std::string country = dash == std::string::npos ? std::string() : language.substr(dash + 1);
    for (char& c : country) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return country;
}

// Only the value is encoded, so the name must be plain query text. The leading "&" requires that
// the address already has its "?" and a first parameter.
std::string param(const char* name, const std::string& value) {
    return std::string("&") + name + "=" + KaNative::Http::encodeQueryValue(value);
}

} // namespace

// Read when a request is created, so a change affects later requests and not one already running.
float Configuration::requestTimeout = Configuration::DEFAULT_REQUEST_TIMEOUT;

// Each row holds the bundled file's name and the data version sent to the service. Callers look
// rows up with at, which throws for a store that has no row.
const std::unordered_map<std::string, Configuration::StoreSpecific>& Configuration::storeSpecifics() {
    static const std::unordered_map<std::string, StoreSpecific> rows{
        {"AppleAppStore", {"premium_config.json", "paid"}},
        {"google", {"f2p_config.json", "f2p"}},
        {"amazon", {"amazon_config.json", "ultimate"}},
    };
    return rows;
}

// The slot lives outside the singleton, so a registered request survives destroyInstance; the
// process hook at the end clears it.
std::function<void()>& Configuration::productDataRequest() {
    static std::function<void()> request;
    return request;
}

Configuration::Configuration()
    : store(std::make_unique<StoreConfiguration>()), sales(std::make_unique<SaleConfiguration>()),
      bowl(std::make_unique<BowlConfiguration>()), energy(std::make_unique<EnergyConfiguration>()),
      balance(std::make_unique<BalanceConfiguration>()) {
    // The sales keep a plain pointer to the store that this object owns. That is why parseStore
    // clears and refills the same StoreConfiguration: a new one would leave this pointer dangling.
    sales->catalogue = store.get();
}

Configuration::~Configuration() = default;

// No lock guards the creation. The worker's tasks call only static functions and reach the
// singleton through blocks posted to the main thread.
Configuration* Configuration::instance() {
    std::unique_ptr<Configuration>& configuration = holder();
    if (!configuration) {
        configuration.reset(new Configuration());
    }
    return configuration.get();
}

void Configuration::destroyInstance() {
    // Raised before the object goes away, so that whatever the worker posts while it is being
    // joined already carries an outdated number.
    ++generation;
    // Joins the worker: a check under way ends first, and its result, delivered later, is dropped.
    holder().reset();
    // Dropped results do not lower the count themselves, so it would stay above zero for good
    // without this.
    checking = 0;
}

// loaded stays false until finishResponse has run. The stored id is checked again before use, and
// an unusable one is replaced by asking the service for a new one.
void Configuration::update() {
    loaded = false;
    std::string clientId = PlayerValues::instance().getString("PREFS_CLIENT_ID");
    if (!clientId.empty() && isValidClientId(clientId)) {
        requestConfig(KaString::fromNSString(clientId));
        return;
    }
    requestClientIdThenConfig();
}

void Configuration::requestClientIdThenConfig() {
    std::string address = KaNative::ServiceSettings::endpoint(
        KaNative::ServiceSettings::Service::Configuration,
        "configuration-feeder/clientId?appId=" +
            KaNative::Http::encodeQueryValue(KaNative::ServiceSettings::configAppId()));
    // The id is optional: with no address, a failed request or an unusable answer, the
    // configuration is still requested, just without the clientId parameter.
    if (address.empty()) {
        requestConfig(nullptr);
        return;
    }
    // The completion captures this number and not the object, which may be destroyed, or destroyed
    // and created anew, before the answer comes.
    uint64_t mine = generation;
    LoaderEx* loader = LoaderEx::newWithCompletion([mine](KaData* data, KaString*, bool ok) {
        if (mine != generation || !holder()) {
            return;
        }
        Configuration* self = holder().get();
        if (!data || !ok) {
            self->requestConfig(nullptr);
            return;
        }
        const char* bytes = reinterpret_cast<const char*>(data->bytes);
        // The bytes need not end in a NUL, so the length bounds the scan; if there is a NUL, the
        // text ends at it. An empty answer yields an empty id, which the check below refuses.
        std::string answer(bytes, strnlen(bytes, static_cast<size_t>(data->length)));
        // The id goes into every later query: only a plain token is taken.
        if (!isValidClientId(answer)) {
            KaLog::warning("Configuration: the service's client id is not a plain token; none is kept");
            self->requestConfig(nullptr);
            return;
        }
        PlayerValues::instance().setString("PREFS_CLIENT_ID", answer);
        self->requestConfig(KaString::fromNSString(answer));
    });
    // The limits are set before the request starts on the last line of this method.
    loader->timeout = requestTimeout;
    // An id longer than any kept one is no id: the request fails unread past it.
    loader->maxAnswerSize = MAX_CLIENT_ID_LENGTH;
    loader->postUrlWithData(KaString::fromNSString(address), KaData::data());
}

void Configuration::requestConfig(const KaString* clientId) {
    std::string base = KaNative::ServiceSettings::baseAddress(KaNative::ServiceSettings::Service::Configuration);
    if (base.empty()) {
        // Offline is no failure worth a request: the cached or bundled copy serves at once.
        finishWithoutAnswer(false);
        return;
    }
    PlayerValues& values = PlayerValues::instance();
    KaString* systemVersion = Device::getSystemVersion();
    KaString* appVersion = KaNative::ApplicationFunctionality::getVersion(false);
    std::string query = base + "/configuration-feeder/config?protocolVersion=2.0&coordinate.appId=" +
                        KaNative::Http::encodeQueryValue(KaNative::ServiceSettings::configAppId());
    query += param("coordinate.dataVersion", storeSpecifics().at("AppleAppStore").dataVersion);
    query += param("coordinate.platform", Device::PLATFORM_NAME->getUtf8());
    query += param("coordinate.store", "AppleAppStore");
    query += param("coordinate.appVersion", appVersion ? appVersion->getUtf8() : std::string());
    query += param("coordinate.country", localeCountry());
    query += param("coordinate.installationDate", installationDate(values.getString("COMMON_COHORT_DAY")));
    query += param("coordinate.osVersion", systemVersion ? systemVersion->getUtf8() : std::string());
    if (clientId) {
        query += param("coordinate.clientId", clientId->getUtf8());
    }
    uint64_t mine = generation;
    // Created without a completion because the completion needs the loader itself to read its
    // status code.
    LoaderEx* loader = LoaderEx::newWithCompletion(nullptr);
    loader->completion = [mine, loader](KaData* data, KaString*, bool ok) {
        if (mine != generation || !holder()) {
            return;
        }
        // Any status but 200 counts as no answer, even when the transfer succeeded, so an error
        // page's body is not taken for a badly signed document.
        holder()->receiveAnswer(data, ok && loader->statusCode == 200);
    };
    loader->timeout = requestTimeout;
    loader->maxAnswerSize = MAX_ANSWER_SIZE;
    loader->loadUrl(KaString::fromNSString(query));
}

std::optional<JSONWrapper> Configuration::readSignedFile(const std::string& path, const char* source, bool bundled,
                                                         const std::string& salt) {
    // The raw text is kept next to the parsed value because the signature covers the file's exact
    // text; writing the value out again could change spacing or member order and the digest with
    // it.
    json::Value value;
    std::string text;
    KaNative::JsonFile::LoadOptions options;
    options.what = bundled ? "Configuration: the bundle's copy" : "Configuration: the cached copy";
    options.fallback = bundled ? "defaults apply" : "the bundle's copy serves";
    options.keepInPlace = bundled;
    options.text = &text;
    if (KaNative::JsonFile::load(path, value, options) != KaNative::JsonFile::Load::Ok) {
        return std::nullopt;
    }
    if (!validate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), salt)) {
        KaLog::warning("Configuration: %s (%s) failed its signature", source, path.c_str());
        return std::nullopt;
    }
    return JSONWrapper(bounded(std::move(value)));
}

// Starts the read on first need and tells whether its result is still to come. False means either
// that the result is ready or that there is no cache file; in the second case cacheRead_ stays
// invalid, and the next call looks for the file again.
bool Configuration::cacheReadUnderWay() {
    // A read started now counts as under way however fast it is: its result always comes at a later delivery.
    if (!cacheRead_.valid()) {
        std::string cache = KaNative::ApplicationFunctionality::internalPath(CACHE_FILE);
        if (cache.empty() || !KaNative::FileManager::fileExists(cache)) {
            return false;
        }
        using Copy = std::shared_ptr<const std::optional<JSONWrapper>>;
        auto promise = std::make_shared<std::promise<Copy>>();
        cacheRead_ = promise->get_future().share();
        if (!checker_) {
            checker_ = std::make_unique<task_queue>();
        }
        // Salt and path are fetched before the task is queued, so the worker gets copies and does
        // not touch the settings.
        std::string salt = KaNative::ServiceSettings::configSalt();
        uint64_t mine = generation;
        (*checker_)([promise, cache, salt, mine] {
            // The result is set before the block is posted: finishResponse polls the future when
            // the block runs, and has to find it ready.
            promise->set_value(std::make_shared<const std::optional<JSONWrapper>>(
                readSignedFile(cache, "the cached copy", false, salt)));
            KaNative::MainThreadQueue::post([mine] {
                Configuration* self = mine == generation ? holder().get() : nullptr;
                // Nobody may be waiting any more, for instance when the service's answer was
                // adopted in the meantime; the result then just stays in cacheRead_ or is dropped
                // with it.
                if (self && self->awaitingCache_) {
                    self->finishResponse(self->awaitingFromServer_, std::nullopt);
                }
            });
        });
        return true;
    }
    // A wait of zero seconds only polls and does not block the frame.
    return cacheRead_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Null while the read is under way, when there is no file and when the file failed its check. The
// pointer leads into the result held by cacheRead_, so it must not be kept past a reset of that
// future; finishResponse copies the document at once.
const JSONWrapper* Configuration::cachedCopy() {
    // The frame never waits for the read: none while it is under way.
    if (cacheReadUnderWay() || !cacheRead_.valid()) {
        return nullptr;
    }
    const std::optional<JSONWrapper>& copy = *cacheRead_.get();
    return copy ? &*copy : nullptr;
}

// Puts the whole finish off until the cache read lands, so nothing is parsed and no event is
// posted before then.
void Configuration::finishWithoutAnswer(bool fromServer) {
    if (cacheReadUnderWay()) {
        awaitingCache_ = true;
        // Once one waiting run has had an answer from the service, a later run without one does
        // not erase that: the landing reports both as a single update.
        awaitingFromServer_ = awaitingFromServer_ || fromServer;
        return;
    }
    finishResponse(fromServer, std::nullopt);
}

// Does on the calling thread what receiveAnswer gives to the worker.
void Configuration::handleResponse(KaData* data, bool ok) {
    std::optional<JSONWrapper> served;
    // True once the service has sent bytes, even if they fail the signature below; finishResponse
    // tells the two cases apart by whether served holds a document.
    bool fromServer = data && ok && data->length > 0;
    if (fromServer) {
        served = documentFrom(data->bytes, static_cast<size_t>(data->length), KaNative::ServiceSettings::configSalt());
        std::string cache = KaNative::ApplicationFunctionality::internalPath(CACHE_FILE);
        // Only a document that passed its check replaces the cache, and it is written as received,
        // because the signature has to hold again when the file is read.
        if (served && !cache.empty()) {
            KaNative::FileManager::writeBytes(data->bytes, static_cast<size_t>(data->length), cache);
        }
    }
    finishResponse(fromServer, std::move(served));
}

void Configuration::receiveAnswer(KaData* data, bool ok) {
    if (!data || !ok || data->length <= 0) {
        finishWithoutAnswer(false);
        return;
    }
    // Checking and parsing cost time in proportion to the answer: the main thread only takes the result.
    auto bytes =
        std::make_shared<std::string>(reinterpret_cast<const char*>(data->bytes), static_cast<size_t>(data->length));
    std::string salt = KaNative::ServiceSettings::configSalt();
    std::string cache = KaNative::ApplicationFunctionality::internalPath(CACHE_FILE);
    uint64_t mine = generation;
    if (!checker_) {
        checker_ = std::make_unique<task_queue>();
    }
    // Raised before the task is queued, so that checksInFlight cannot miss it, and lowered only
    // when the main thread takes the result, not when the worker is done.
    ++checking;
    (*checker_)([bytes, salt, cache, mine] {
        auto served = std::make_shared<std::optional<JSONWrapper>>(
            documentFrom(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), salt));
        if (*served && !cache.empty()) {
            KaNative::FileManager::writeBytes(bytes->data(), bytes->size(), cache);
        }
        KaNative::MainThreadQueue::post([served, mine] {
            if (mine == generation && holder()) {
                // Lowered only for the current generation: destroyInstance has already set the
                // count to zero, and lowering it again for an old result would wrap it around.
                --checking;
                if (*served) {
                    holder()->finishResponse(true, std::move(*served));
                } else {
                    // Passes true because the service did answer, though not usably: the event
                    // reports it and finishResponse logs it.
                    holder()->finishWithoutAnswer(true);
                }
            }
        });
    });
}

size_t Configuration::checksInFlight() {
    return checking.load();
}

// Picks the document in a fixed order: the service's answer, the cached copy, the bundle's copy,
// and failing all of these whatever was adopted earlier. While the cache is still being read, an
// earlier document comes before the bundle's. Parsing and the event follow in each case, so
// listeners hear of an update even when only defaults apply.
void Configuration::finishResponse(bool fromServer, std::optional<JSONWrapper> served) {
    // This run takes the place of one waiting for the cache.
    awaitingCache_ = false;
    awaitingFromServer_ = false;
    bool adopted = false;
    if (served) {
        document = std::move(served);
        KaLog::info("Configuration: using the service's answer");
        adopted = true;
        // The answer is the cache now: a later need reads the file again.
        cacheRead_ = {};
    } else if (fromServer) {
        KaLog::warning("Configuration: the service's answer failed its signature or is no JSON object");
    }
    if (!adopted && cacheReadUnderWay()) {
        // The cached copy is on its way: what is kept (else the bundle's copy) serves until it lands, and the
        // landing runs this again.
        awaitingCache_ = true;
        adopted = document.has_value();
    }
    if (!adopted) {
        if (const JSONWrapper* cached = cachedCopy()) {
            document = *cached;
            KaLog::info("Configuration: using the cached copy");
            adopted = true;
        }
    }
    if (!adopted) {
        const JSONWrapper* defaults = bundleDefaults();
        if (defaults) {
            document = *defaults;
            KaLog::info("Configuration: using the bundle's default copy");
            adopted = true;
        } else if (!document) {
            KaLog::error("Configuration: no usable document (service, cache or bundle's %s); defaults apply",
                         storeSpecifics().at(STORE_NAME).configFile.c_str());
        }
    }
    // The sections are filled before the event is posted, so listeners already read the new
    // values.
    parseSections(document ? &*document : nullptr, systemNow());

    std::string hash = document ? signatureOf(*document) : std::string();
    PlayerValues& values = PlayerValues::instance();
    Events::ConfigurationUpdated event;
    event.fromServer = fromServer;
    // Compared before the new hash is stored below; the other way round, the two would always be
    // equal.
    event.hashChanged = hash != values.getString("COMMON_CONFIG_HASH");
    sharedEventBus().post(event);
    values.setString("COMMON_CONFIG_HASH", hash);
    loaded = true;
}

// Read at most once for each singleton, and a failure is remembered too, so later calls neither
// touch the disk nor log again. The pointer stays good as long as the singleton does.
const JSONWrapper* Configuration::bundleDefaults() {
    if (!bundleDefaultsRead_) {
        bundleDefaultsRead_ = true;
        const StoreSpecific& specific = storeSpecifics().at(STORE_NAME);
        bundleDefaults_ = readSignedFile(KaNative::Paths::bundlePath(specific.configFile), "the bundle's default copy",
                                         true, KaNative::ServiceSettings::configSalt());
        if (!bundleDefaults_) {
            KaLog::warning("Configuration: the bundle's %s is missing or fails its check", specific.configFile.c_str());
        }
    }
    return bundleDefaults_ ? &*bundleDefaults_ : nullptr;
}

// Null data fails the check; a null salt counts as an empty one.
bool Configuration::validate(const KaData* data, const KaString* salt) {
    return data && validate(data->bytes, static_cast<size_t>(data->length), salt ? salt->getUtf8() : std::string());
}

bool Configuration::validate(const uint8_t* bytes, size_t length, const std::string& salt) {
    // The length test comes first because the comparison and the fixed offsets below read without
    // further checks. 46 bytes is the least: the 45 of the envelope and one signed byte.
    if (!bytes || length < SIGNED_START + 1 || std::memcmp(bytes, ENVELOPE_PREFIX, PREFIX_SIZE) != 0) {
        return false;
    }
    std::string expected(reinterpret_cast<const char*>(bytes) + PREFIX_SIZE, SIGNATURE_SIZE);
    // Everything from byte 45 to the end is signed, the closing brace included, with the salt in
    // front. The text goes through the same UTF-8 repair as any text read from bytes, so a
    // malformed sequence is hashed as U+FFFD.
    std::string text = salt + asUtf8Text(bytes + SIGNED_START, length - SIGNED_START);
    return md5::hexDigest(text.data(), text.size()) == expected;
}

std::optional<JSONWrapper> Configuration::documentFrom(const uint8_t* bytes, size_t length, const std::string& salt) {
    // The signature comes before parsing, so bytes that fail it are never given to the JSON
    // parser.
    if (!validate(bytes, length, salt)) {
        return std::nullopt;
    }
    bool parsed = false;
    json::Value value = json::Deserialize(std::string_view(reinterpret_cast<const char*>(bytes), length), &parsed);
    if (!parsed || !value.isObject()) {
        return std::nullopt;
    }
    return JSONWrapper(bounded(std::move(value)));
}

Json::Value Configuration::bounded(Json::Value value, bool* cut) {
    // Counting to one past the bound is enough to know that it is exceeded. Both callers check the
    // signature on the raw text beforehand, so a shortened document does not fail it.
    if (countValues(value, MAX_DOCUMENT_VALUES + 1) <= MAX_DOCUMENT_VALUES) {
        if (cut) {
            *cut = false;
        }
        return value;
    }
    KaLog::warning("Configuration: the document holds more than %zu values; the rest is not read", MAX_DOCUMENT_VALUES);
    if (cut) {
        *cut = true;
    }
    size_t budget = MAX_DOCUMENT_VALUES;
    return boundedCopy(value, budget);
}

// Turns {"id":"a"} into the signed form: the prefix, 32 digits, a quote, a comma, a newline, a
// space and then "id":"a"}. On refusal the result is empty and ok is false.
std::string Configuration::sign(const std::string& objectText, const std::string& salt, bool* ok) {
    if (ok) {
        *ok = false;
    }
    bool parsed = false;
    json::Value value = json::Deserialize(objectText, &parsed);
    // An empty object is refused because the comma after the signature would have no member behind
    // it, and an object with its own "hash" because the result would hold that member twice.
    if (!parsed || !value.isObject() || value.empty() || value.isMember("hash")) {
        return std::string();
    }
    size_t brace = objectText.find('{');
    size_t members = objectText.find_first_not_of(" \t\r\n", brace + 1);
    // The opening brace is left out, as the prefix brings its own; the text starts at the first
    // member and keeps its closing brace.
    std::string signedText = objectText.substr(members);
    std::string salted = salt + signedText;
    // Two free bytes after the signature's closing quote and comma.
    std::string out =
        std::string(ENVELOPE_PREFIX) + md5::hexDigest(salted.data(), salted.size()) + "\",\n " + signedText;
    // The result has to pass the same check as a served document. This catches input with
    // malformed UTF-8: it is hashed as it stands here but in repaired form by validate, so the
    // digests differ.
    if (!documentFrom(reinterpret_cast<const uint8_t*>(out.data()), out.size(), salt)) {
        return std::string();
    }
    if (ok) {
        *ok = true;
    }
    return out;
}

// Allows ASCII letters, digits, dot, underscore and hyphen, from 1 to MAX_CLIENT_ID_LENGTH
// characters. Both the service's answer and the stored id go through it.
bool Configuration::isValidClientId(const std::string& id) {
    if (id.empty() || id.size() > MAX_CLIENT_ID_LENGTH) {
        return false;
    }
    for (unsigned char c : id) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Turns day.month.year into year-month-day, padding single digits: "5.3.2024" splits into "5", "3"
// and "2024" and gives "2024-03-05".
std::string Configuration::installationDate(const std::string& cohortDay) {
    size_t first = cohortDay.find('.');
    size_t last = cohortDay.rfind('.');
    std::string a = cohortDay.substr(0, first);
    std::string b;
    std::string c;
    // Without this test a text with no dot would be taken whole as month and year too, because
    // npos + 1 wraps to 0.
    if (first != std::string::npos) {
        b = cohortDay.substr(first + 1, last - first - 1);
        c = cohortDay.substr(last + 1);
    }
    return c + "-" + (b.size() == 1 ? "0" : "") + b + "-" + (a.size() == 1 ? "0" : "") + a;
}

// Without a document the sections read from an empty wrapper, so each value takes its fallback
// through the same code. The store is filled before the sales, which hold a pointer to it.
void Configuration::parseSections(const JSONWrapper* doc, int64_t now) {
    static const JSONWrapper nothing;
    toldLongText = false;
    const JSONWrapper& d = doc ? *doc : nothing;
    id = stringAt(d, "/id/");
    parseStore(d);
    if (std::string(STORE_NAME) != "amazon") {
        parseSales(d, now);
    }
    parseBowl(d);
    parseResultRewards(d);
    parseEnergy(d);
    parseBalance(d, doc != nullptr);
    // Last: a purchase waiting for the catalogue is credited with the sales of this same document.
    if (productDataRequest()) {
        productDataRequest()();
    }
}

void Configuration::parseStore(const JSONWrapper& d) {
    store->hints.clear();
    store->f2pHints.clear();
    store->money.clear();
    // Hints and money share one item layout and differ only in effect and target list. An item
    // with missing members is still added, with empty texts, zeros and false in their place.
    auto items = [](const JSONWrapper& item, FxFactory::Fxname effect, auto& into) {
        into.emplace_back(stringAt(item, "/id/"), intAt(item, "/amount/", 0),
                          pictureToQuad(stringAt(item, "/picture/")), effect, item.valueOr<bool>("/popular/", false),
                          item.valueOr<bool>("/best/", false), stringAt(item, "/inapp/"), intAt(item, "/dollars/", 0));
    };
    for (const JSONWrapper& item : d.vectorOr<JSONWrapper>("/store/hints/", {})) {
        items(item, FxFactory::shop_hint, store->hints);
    }
    for (const JSONWrapper& item : d.vectorOr<JSONWrapper>("/store/money/", {})) {
        items(item, FxFactory::shop_stardust, store->money);
    }
    store->disableAdsInapp = stringAt(d, "/store/disableAdsInapp/");
}

void Configuration::parseSales(const JSONWrapper& d, int64_t now) {
    PlayerValues& values = PlayerValues::instance();
    int startSession = intAt(d, "/store/start_sale/start_session/", 2);
    int64_t startDuration = int64At(d, "/store/start_sale/duration/", 0);
    // A stored start of 0 means the start sale has not begun. It begins once, at the first parse
    // in or after the set session (the second by default), and later documents do not move it.
    if (values.getInt("COMMON_SESSION_NUMBER") >= startSession && values.getSecure("SS_SALE_START_START") == 0) {
        values.writeBatch({{"SS_SALE_START_START", now, true}});
        // For a duration of 86400 seconds the reminder is due at now + 79200, two hours before the
        // end.
        values.setDouble("COMMON_START_SALE_NOTIFICATION_TIME",
                         static_cast<double>(saturatingAdd(now, startDuration - START_SALE_REMINDER_LEAD)));
    }
    // A missing or mistyped timeout keeps the one already held and does not become 0, which would
    // end a running return sale at once.
    JSONWrapper::ParseError error = JSONWrapper::NoError;
    int timeout = d.value<int>("/store/return_sale/start_timeout/", &error);
    if (error == JSONWrapper::NoError) {
        sales->returnSaleStartTimeout = timeout;
    }
    int64_t returnStart = values.getSecure("SS_SALE_RETURN_START");
    // The return sale is dropped when its time is over or when the clock stands before its start.
    // With a start of 1000 and a timeout of 600 it lasts through 1600 and is cleared at 1601. A
    // start of 0 normally ends up here too, hence the test below that saves a needless write.
    if (now < returnStart || saturatingAdd(returnStart, sales->returnSaleStartTimeout) < now) {
        if (returnStart != 0) {
            values.writeBatch({{"SS_SALE_RETURN_START", 0, true}});
            returnStart = 0;
        }
        KaNative::LocalNotification::cancel(RETURN_SALE_NOTIFICATION);
    }
    std::string oldWatched = values.getString("COMMON_STORE_WATCHED_SALES");
    // The watched list is built anew on each parse: add gets the old list and the new one, and
    // only the new one is stored at the end, so entries that are not carried over drop out.
    std::string newWatched = "/";
    sales->sales.clear();
    for (const JSONWrapper& item : d.vectorOr<JSONWrapper>("/store/sales/", {})) {
        Sale sale{stringAt(item, "/id/"), intAt(item, "/discount/", 0), int64At(item, "/start/", 0),
                  int64At(item, "/end/", 0), false};
        sales->add(stringAt(item, "/product/"), sale, now, oldWatched, newWatched);
    }
    // Read again here because the block at the top may have just set it. While it is 0, the sale's
    // end is the bare duration counted from 1970, which is long past for any ordinary duration.
    int64_t startStart = values.getSecure("SS_SALE_START_START");
    sales->add(stringAt(d, "/store/start_sale/product/"),
               Sale{stringAt(d, "/store/start_sale/id/"), intAt(d, "/store/start_sale/discount/", 0), startStart,
                    saturatingAdd(startStart, startDuration), false},
               now, oldWatched, newWatched);
    sales->add(stringAt(d, "/store/return_sale/product/"),
               Sale{stringAt(d, "/store/return_sale/id/"), intAt(d, "/store/return_sale/discount/", 0), returnStart,
                    saturatingAdd(returnStart, int64At(d, "/store/return_sale/duration/", 0)), false},
               now, oldWatched, newWatched);
    values.setString("COMMON_STORE_WATCHED_SALES", newWatched);
}

void Configuration::parseBowl(const JSONWrapper& d) {
    bowl->rewards.clear();
    for (const JSONWrapper& item : d.vectorOr<JSONWrapper>("bowl/rewards/", {})) {
        bowl->rewards.push_back({stringAt(item, "/type/"), intAt(item, "/amount/", 0)});
    }
    // The list is never left empty: a document without bowl rewards gives one stardust.
    if (bowl->rewards.empty()) {
        bowl->rewards.push_back({"stardust", 1});
    }
    // The document gives minutes and the bowl keeps seconds: 90 becomes 5400, and a missing time
    // becomes 0.
    bowl->period = minutesToSeconds(intAt(d, "bowl/time/", 0));
    bowl->speedupPercent = intAt(d, "/bowl/speedup/", 0);
    bowl->firstPeriod = minutesToSeconds(intAt(d, "bowl/first_time/", 0));
    bowl->firstRewardType = stringAt(d, "bowl/first_reward/type/");
    bowl->firstRewardAmount = intAt(d, "bowl/first_reward/amount/", 0);
}

void Configuration::parseResultRewards(const JSONWrapper& d) {
    resultRewards.clear();
    for (const JSONWrapper& item : d.vectorOr<JSONWrapper>("/result/rewards/", {})) {
        // The first reward at a position wins.
        resultRewards.emplace(intAt(item, "/position/", 0),
                              StarWayConfiguration::Reward(stringAt(item, "/type/"), intAt(item, "/amount/", 0)));
    }
}

void Configuration::parseEnergy(const JSONWrapper& d) {
    JSONWrapper::ParseError error = JSONWrapper::NoError;
    JSONWrapper section = d.value<JSONWrapper>("/energy", &error);
    // Without an energy section the limits and periods from the last document, or the built-in
    // ones, stay in force; they are not set to 0 as the bowl's are.
    if (error != JSONWrapper::NoError) {
        return;
    }
    std::vector<JSONWrapper> limits = section.vectorOr<JSONWrapper>("satiety-limits", {});
    std::vector<int> parsed;
    bool allIntegers = true;
    for (const JSONWrapper& limit : limits) {
        JSONWrapper::ParseError itemError = JSONWrapper::NoError;
        // The empty path reads the list item itself.
        int value = limit.value<int>("", &itemError);
        allIntegers = allIntegers && itemError == JSONWrapper::NoError;
        parsed.push_back(value);
    }
    // An empty list would leave the index naming no limit: it is refused like a malformed one.
    if (allIntegers && !parsed.empty()) {
        energy->satietyLimits = std::move(parsed);
    }
    // Has to follow the replacement of the list, since an index worked out for the old limits may
    // not fit the new ones.
    energy->updateSatietyIndex();
    // Overwrites a field only when the document gives a proper integer, so one bad member does not
    // disturb the others.
    auto keep = [&section](const char* name, int& field) {
        JSONWrapper::ParseError e = JSONWrapper::NoError;
        int value = section.value<int>(name, &e);
        if (e == JSONWrapper::NoError) {
            field = value;
        }
    };
    keep("recovery-period", energy->recoveryPeriod);
    keep("ad-watch-satiety-reduction-percent", energy->adWatchSatietyReductionPercent);
    keep("ad-watch-per-hour", energy->adWatchPerHour);
}

void Configuration::parseBalance(const JSONWrapper& d, bool hasDocument) {
    // When finishResponse has no document, the bundle's copy has failed as well, or it would have
    // been adopted; defaults is then null.
    const JSONWrapper* defaults = bundleDefaults();
    if (hasDocument) {
        balance->update(d, defaults);
    } else {
        // Without any document there is nothing to grant: the flag waits for a real one.
        balance->refill(d, defaults);
    }
}

// Restores the static state that destroyInstance leaves alone. The generation is not set back: if
// it were, a completion from before the reset could match a new singleton.
PROCESS_HOOK_RESET(ProcessHook::Configuration, [] {
    Configuration::destroyInstance();
    Configuration::requestTimeout = Configuration::DEFAULT_REQUEST_TIMEOUT;
    Configuration::productDataRequest() = nullptr;
})
