#pragma once
// KaData: an owned byte block, made from bytes, a file, base64 text or the platform's data (a byte vector here),
// and written back to files atomically.

#include "kaframework/ios/KaObject.h"
#include "kaframework/ios/KaString.h"

#include <cstdint>
#include <string>
#include <vector>

class KaData : public KaObject {
public:
    // Zeroed and not initialised (no bytes, length 0).
    static KaData* create();
    static KaData* allocAndAutorelease();
    // An empty block.
    static KaData* data();
    static KaData* dataWithBytes(const void* bytes, int length);
    // Null when the file is missing, unreadable or empty.
    static KaData* dataWithContentsOfFile(const KaString* path);
    // A text whose length is not a multiple of 4 gives an empty block.
    static KaData* dataWithBase64String(const KaString* text);
    static KaData* dataWithNSData(const std::vector<uint8_t>* data);
    static std::string base64encode(const std::vector<uint8_t>& data);

    virtual KaData* initWithSize(int size);
    virtual KaData* initWithData(KaData* other);
    // Releases the block and answers null when the file is missing or empty.
    virtual KaData* initWithContentsOfFile(const KaString* path);
    virtual KaData* initWithBytes(const void* bytes, int length);
    // Identity only: contents are not compared.
    virtual bool isEqualToData(KaData* other);
    virtual void getBytesrange(void* destination, KaRange range);
    virtual void getByteslength(void* destination, unsigned length);
    virtual void getBytes(void* destination);
    virtual KaString* getBase64String();
    virtual KaData* initWithNSData(const std::vector<uint8_t>& data);
    virtual std::vector<uint8_t> getNSSData();
    // False (and a log line) when the file could not be written.
    virtual bool doWriteToFile(const KaString* path, bool backup);

    void dealloc() override;
    const char* className() const override { return "KaData"; }

    uint8_t* bytes = nullptr;
    int length = 0;
};
