#pragma once
// The level-editor server as a source of level files. KaNetMapLoader asks the server (over HTTPS, with basic
// authorization) for the level list, the index and the level files of its project; the addresses and credentials
// come from a parameters provider, by default the settings BRIX_LEVEL_EDITOR, BRIX_LEVEL_EDITOR_USER and
// BRIX_LEVEL_EDITOR_PASSWORD (no address: the source is off and reads nothing). Every request runs off the main
// thread: a level file arrives through requestMap, and the two lists are read from the copies fetchLists brought.
// What the server sends is parsed on the level worker (parseOutsideXml), never on the frame.
// Only plain file and project names go into a request, each encoded. Main thread.

#include "game/world/level/KaMapLoader.h"

#include <functional>
#include <string>

// The addresses and credentials of the level-editor server; each answer autoreleased.
class KaNetMapLoaderParametersProvider : public KaObject {
public:
    virtual KaString* createUsername() = 0;
    virtual KaString* createPassword() = 0;
    // "/maps"
    virtual KaString* createMapsLocation() = 0;
    // The server's secure address followed by "/editor/"; "" when no address is set.
    virtual KaString* createMapsBaseLocation() = 0;
    // "filelist.php?dir="
    virtual KaString* createRequestFileListLocation() = 0;
    // "/images/SortedList.xml"
    virtual KaString* createSortedListLocation() = 0;
};

// The six values read from the settings when it is made.
class KaDefaultNetMapLoaderParametersProvider : public KaNetMapLoaderParametersProvider {
public:
    KaDefaultNetMapLoaderParametersProvider* init() override;
    void dealloc() override;
    const char* className() const override { return "KaDefaultNetMapLoaderParametersProvider"; }

    KaString* createUsername() override;
    KaString* createPassword() override;
    KaString* createMapsLocation() override;
    KaString* createMapsBaseLocation() override;
    KaString* createRequestFileListLocation() override;
    KaString* createSortedListLocation() override;

private:
    KaString* username_ = nullptr;
    KaString* password_ = nullptr;
    KaString* maps_ = nullptr;
    KaString* base_ = nullptr;
    KaString* fileList_ = nullptr;
    KaString* sortedList_ = nullptr;
};

class KaNetMapLoader : public KaMapLoader::Location {
public:
    // Seconds before a request gives up.
    static constexpr float kTimeout = 15.0f;

    // Autoreleased, with the default parameters.
    static KaNetMapLoader* create();

    // With a new default parameters provider.
    KaNetMapLoader* init() override;
    void dealloc() override;
    const char* className() const override { return "KaNetMapLoader"; }

    void setProject(KaString* name) override;
    bool isLocalLoader() override { return false; }
    // The copies the last fetchLists brought (autoreleased), null before.
    KaData* getAllMaps() override;
    KaData* getSortedMaps() override;
    // The network is never waited for: always null (logged); use requestMap.
    KaData* getMap(KaString* name) override;
    // The level file's bytes, or null when the name is no plain file name, the source is off, or the request
    // failed (any status but 200).
    void requestMap(KaString* name, const std::function<void(KaData*)>& done) override;

    // The lists as parsed off the main thread when they arrived (autoreleased), null before.
    XMLNode* allMapsRoot() override;
    XMLNode* sortedMapsRoot() override;

    // Fetches the level list and the index and parses them off the main thread; done(ok) on the main thread when
    // both are parsed, ok when both answered with status 200 and were well-formed. A list that failed to arrive
    // keeps its previous copy.
    void fetchLists(const std::function<void(bool)>& done);

    // Retains the provider (tests and other servers).
    void setParametersProvider(KaNetMapLoaderParametersProvider* provider);

    KaString* project = nullptr;
    KaNetMapLoaderParametersProvider* parameters = nullptr;
    KaData* allMaps = nullptr;
    KaData* sortedMaps = nullptr;
    // Retained roots of the two lists, parsed from the bytes above.
    XMLNode* allMapsParsed = nullptr;
    XMLNode* sortedMapsParsed = nullptr;

private:
    // Sends a GET of the URL (base + path) with the credentials; done(bytes or null) on the main thread.
    void fetch(const std::string& path, const std::function<void(KaData*)>& done);
};

// The game's network source.
class Pyx3NetMapLoader : public KaNetMapLoader {
public:
    static Pyx3NetMapLoader* create();
    const char* className() const override { return "Pyx3NetMapLoader"; }
};
