#pragma once
// Level files found by name through the index "sortedlist.xml": KaMapLoader turns a pack and level into a file
// name, reads the file through its source (a Location) and hands the parsed tree to its delegate. The file source
// reads the application bundle's "maps/" folder; the master design document is read the same way.

#include "kaframework/ios/KaArray.h"
#include "kaframework/ios/KaObject.h"

#include <cstdint>
#include <functional>
#include <string>

class KaData;
class KaString;
class XMLNode;

// Told once about every document a loader reads: the root (null on failure; retain it to keep it), the file
// name, and whether it was read and parsed.
class LevelDocumentDelegate {
public:
    virtual ~LevelDocumentDelegate() = default;
    virtual void xmlLoaderFinished(XMLNode* root, KaString* name, bool ok) = 0;
};

// The largest level file read: many times any real level, parsed within a frame or two (the parsed tree takes tens
// of times the file's size).
constexpr int kMaxLevelFileBytes = 1 << 20;

// The root element of XML bytes (autoreleased; it outlives its document), or null; parsed says whether the bytes
// were well-formed.
XMLNode* parseXmlRoot(KaData* data, bool& parsed);

// The level-editor server's files come from outside: parsed on the level worker, never on the frame. done runs on
// the main thread with the root (autoreleased, null when the bytes are not well-formed) and whether they parsed; bytes
// over kMaxLevelFileBytes are refused before they are parsed. Main thread.
void parseOutsideXml(KaData* data, std::function<void(XMLNode* root, bool parsed)> done);

// A level file's bytes (autoreleased), its size checked before it is read; null with one log line when it is
// missing, unreadable or larger than kMaxLevelFileBytes.
KaData* readLevelFile(const std::string& path);

// Whether a level-file name is one plain file name: not empty, no path separator, not "." or "..". Names reach
// the sources from index files and from the level picker; anything else never becomes a path.
bool isPlainLevelFileName(const KaString* name);

class KaMapLoader : public KaObject {
public:
    // Where level files come from.
    class Location : public KaObject {
    public:
        virtual void setProject(KaString* project) = 0;
        virtual bool isLocalLoader() = 0;
        // Autoreleased bytes, null when nothing could be read.
        virtual KaData* getAllMaps() = 0;
        virtual KaData* getSortedMaps() = 0;
        virtual KaData* getMap(KaString* name) = 0;
        // Hands the file's bytes (null when nothing could be read) to done: a local source at once, before it
        // returns; a remote one later, on the main thread, so that the frame loop never waits for the network.
        virtual void requestMap(KaString* name, const std::function<void(KaData*)>& done) { done(getMap(name)); }
        // The parsed lists (autoreleased roots, null when there is none): a local source parses its files when asked;
        // a remote one gives what it parsed off the main thread when the lists arrived.
        virtual XMLNode* allMapsRoot();
        virtual XMLNode* sortedMapsRoot();
    };

    // Autoreleased; reads from the bundle until setLocation says otherwise. The delegate is not retained.
    static KaMapLoader* create(KaString* project, LevelDocumentDelegate* delegate);

    void dealloc() override;
    const char* className() const override { return "KaMapLoader"; }

    using KaObject::init;
    virtual KaMapLoader* init(KaString* project, LevelDocumentDelegate* delegate);
    // No data: the delegate hears (null, current name, false); else the parsed root and whether it parsed.
    virtual void loadMap(KaData* data);
    // From a local source the delegate hears before this returns; from a remote one when the answer arrives
    // (a later load supersedes one still on its way, whose answer is dropped).
    virtual void loadMap(KaString* name);
    // Pack ids of the index count from 1, level indices from 0.
    virtual void loadMap(int pack, int level);
    // Autoreleased lists of "short" names; empty when the index cannot be read or lacks the pack.
    virtual KaArray<KaString>* getMapListForPack(int pack);
    virtual KaArray<KaString>* getMapListForAllMaps();
    virtual KaString* getCurrentFileName() { return currentFileName; }
    virtual int getPacksCount();
    virtual int getLevelsCount(int pack);
    // Null for an index at or beyond the pack's level count.
    virtual KaString* getMapName(int pack, int index);
    virtual void loadNextMap();
    virtual void reloadMap();

    // Retains the new source and tells it the project.
    void setLocation(Location* location);

    KaString* project = nullptr;
    int pack = 0;
    int level = 0;
    KaString* currentFileName = nullptr;
    Location* source = nullptr;
    LevelDocumentDelegate* delegate = nullptr;

private:
    // Counts the loads by name: an answer is delivered only for the latest.
    uint64_t loadSerial_ = 0;
    // Tells the delegate about a parsed document (root null when it did not parse).
    void deliver(XMLNode* root, bool parsed);
};

// The application bundle's "maps/" folder.
class KaFileMapLoader : public KaMapLoader::Location {
public:
    static KaFileMapLoader* create();

    const char* className() const override { return "KaFileMapLoader"; }

    void setProject(KaString*) override {}
    bool isLocalLoader() override { return true; }
    KaData* getAllMaps() override;
    KaData* getSortedMaps() override;
    // Null, with a log line, for a name that is not a plain file name.
    KaData* getMap(KaString* name) override;
};
