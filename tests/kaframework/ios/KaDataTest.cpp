/*
 * Exercises a byte buffer object: base64 in both directions, copying, ranges, and reading and
 * writing files. Bad base64 gives an empty object, whereas a file that is missing, empty or
 * unreadable gives null, so callers have to tell the two apart. The file tests work in a temporary
 * home folder and also check what is left behind there, on disk and in the autorelease pool.
 */
#include "kaframework/ios/KaData.h"
#include "kaframework/ios/KaAutoReleasePool.h"
#include "kaframework/ios/KaString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// The size is passed explicitly, so zero bytes inside the text are not taken for its end.
KaString* S(const std::string& s) {
    return KaString::createWithUtf8(s.data(), static_cast<int>(s.size()));
}

std::string bytesOf(KaData* d) {
    return std::string(reinterpret_cast<const char*>(d->bytes), d->length);
}

TEST(KaData, Base64EncodeTable) {
    // The four-byte case splits into FF FE FD, which encodes to "//79", and a lone 00, which
    // encodes to "AA==". It covers the slash, a zero byte and padding together.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xFF\xFE\xFD\x00", 4), "//79AA=="},
    };
    for (const auto& [plain, encoded] : cases) {
        KaData* d = KaData::dataWithBytes(plain.data(), static_cast<int>(plain.size()));
        EXPECT_EQ(d->getBase64String()->getUtf8(), encoded);
        EXPECT_EQ(KaData::base64encode(d->getNSSData()), encoded);
    }
}

TEST(KaData, Base64DecodeTable) {
    // The expected sizes fit three bytes for four characters, less at most two for padding: "A==="
    // gives 3 - 2 = 1, and the eight characters with three padding signs give 6 - 2 = 4. A length
    // that is not a multiple of four gives no bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"YWJ", ""},
        {"", ""},
        {"//79AA==", std::string("\xFF\xFE\xFD\x00", 4)},
        {"YW\nJj", ""},                         // 5 characters: wrong length
        {"Y\nWJj===", std::string("abc\0", 4)}, // a skipped character; the byte it would have made stays zero
        {"A===", std::string("\x00", 1)},
    };
    for (const auto& [encoded, plain] : cases) {
        KaData* d = KaData::dataWithBase64String(S(encoded));
        // Malformed text still yields an object, of length 0; null is not the failure signal here.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(bytesOf(d), plain) << encoded;
    }
    EXPECT_EQ(KaData::dataWithBase64String(nullptr)->length, 0);
}

TEST(KaData, EqualityIsIdentity) {
    KaData* a = KaData::dataWithBytes("xy", 2);
    KaData* b = KaData::dataWithBytes("xy", 2);
    EXPECT_TRUE(a->isEqualToData(a));
    EXPECT_FALSE(a->isEqualToData(b));
}

TEST(KaData, CopiesAndRanges) {
    KaData* a = KaData::dataWithBytes("hello", 5);
    KaData* copy = autorelease(kaAlloc<KaData>()->initWithData(a));
    EXPECT_EQ(bytesOf(copy), "hello");
    // The copy owns a separate buffer, so it does not depend on the lifetime of the source.
    EXPECT_NE(copy->bytes, a->bytes);
    char buf[4] = {};
    // The range is a start and a length: from offset 1, three bytes, "ell".
    a->getBytesrange(buf, {1, 3});
    EXPECT_EQ(std::string(buf, 3), "ell");
    a->getBytesrange(buf, {0, 0});
    EXPECT_EQ(KaData::data()->length, 0);
    // A null platform buffer gives a null object, unlike a null pointer passed to dataWithBytes,
    // which gives zeros.
    EXPECT_EQ(KaData::dataWithNSData(nullptr), nullptr);
    std::vector<uint8_t> platform{1, 2, 3};
    EXPECT_EQ(KaData::dataWithNSData(&platform)->getNSSData(), platform);
    // No source: a buffer of the length asked for, all zeros, never a copy from null.
    EXPECT_EQ(bytesOf(KaData::dataWithBytes(nullptr, 3)), std::string(3, '\0'));
}

TEST(KaData, FileRoundTripIsAtomicAndKeepsNoTemporaries) {
    std::string path = brixtest::homePath("save.bin");
    KaData* d = KaData::dataWithBytes("payload", 7);
    ASSERT_TRUE(d->doWriteToFile(S(path), false));
    KaData* back = KaData::dataWithContentsOfFile(S(path));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytesOf(back), "payload");
    // Overwrite in place keeps the mode of the existing file.
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(KaData::dataWithBytes("v2", 2)->doWriteToFile(S(path), true));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(bytesOf(KaData::dataWithContentsOfFile(S(path))), "v2");
    // Either write could leave a temporary file beside the target, and that would raise the count
    // above 1.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(brixtest::tempHome())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(KaData, MissingEmptyOrUnreadableFileGivesNull) {
    int pendingBefore = KaAutoReleasePool::instance()->pendingCount();
    EXPECT_EQ(KaData::dataWithContentsOfFile(S(brixtest::homePath("missing"))), nullptr);
    std::ofstream(brixtest::homePath("empty")).close();
    EXPECT_EQ(KaData::dataWithContentsOfFile(S(brixtest::homePath("empty"))), nullptr);
    // The path is a folder: it exists but cannot be read as a file.
    EXPECT_EQ(KaData::dataWithContentsOfFile(S(brixtest::tempHome())), nullptr);
    // A failed factory leaves nothing pending.
    EXPECT_EQ(KaAutoReleasePool::instance()->pendingCount(), pendingBefore + 3 /* the path strings */);
}

TEST(KaData, FailedWriteIsReported) {
    brixtest::LogCapture log;
    KaData* d = KaData::dataWithBytes("x", 1);
    EXPECT_FALSE(d->doWriteToFile(S(brixtest::homePath("no/such/folder/file")), false));
    EXPECT_TRUE(log.contains("Could not write"));
    // A target that is a folder cannot be replaced by a file.
    std::filesystem::create_directory(brixtest::homePath("dir"));
    // With a file inside, the folder cannot be removed as an empty one either, so a write that
    // first deletes its target would fail too.
    std::ofstream(brixtest::homePath("dir/inside")).close();
    EXPECT_FALSE(d->doWriteToFile(S(brixtest::homePath("dir")), false));
    EXPECT_TRUE(std::filesystem::is_directory(brixtest::homePath("dir")));
}

} // namespace
