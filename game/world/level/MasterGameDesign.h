#pragma once
// MasterGameDesign: the process-wide holder of the master design document "!_MasterGameDesignDocument.xml", the
// tuning of every kind of game object. It reads the document once through a file-source loader and keeps each
// design (the attributes of one element two levels below the root, its tag as "shapeType") under its "id".
// Callers get copies: the stored designs never change after loading.

#include "game/world/level/KaMapLoader.h"

class KaDictionary;

class MasterGameDesign : public KaObject, public LevelDocumentDelegate {
public:
    static constexpr const char* kDocumentName = "!_MasterGameDesignDocument.xml";

    // The one instance, made (and its document requested) on the first call from any thread; kept for the process.
    static MasterGameDesign* instance();
    // Releases it: the next instance() makes a new one and reads the document again (tests, between two of them).
    static void dropInstance();
    // Shorthand for instance()->designCopyFor.
    static KaDictionary* designCopyFor(const char* id);
    // A copy of the design of that id (empty when the document lacks it) with the attributes' keys over its own:
    // what most elements are built from. Autoreleased.
    static KaDictionary* designUnder(const char* id, const KaDictionary* attributes);

    // Empty designs, the file loader, retry count 0, then the document is requested.
    MasterGameDesign* init() override;
    void dealloc() override;
    const char* className() const override { return "MasterGameDesign"; }

    // A shallow copy the caller may change (autoreleased), or null when no design has the id.
    KaDictionary* designCopyFor(const KaString* id) const;
    // Whether a design has the id.
    bool hasDesign(const KaString* id) const;
    // A failure asks for the document once more (only after the first failure); a document replaces every design.
    void xmlLoaderFinished(XMLNode* root, KaString* name, bool ok) override;

    KaDictionary* designs = nullptr;
    KaMapLoader* fileLoader = nullptr;
    int retryCount = 0;
};
