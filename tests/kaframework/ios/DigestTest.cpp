/*
 * Checks MD5 and SHA-256 against fixed expected digests and checks that different ways of feeding
 * the same input agree. One table drives the one-shot helpers and the KaString wrapper. A later
 * test drives the incremental contexts by hand, in the order start, update, finish, and compares
 * them with the one-shot results. Digests are compared as lowercase hex text, so an error in the
 * hex formatting fails these tests just as a hashing error does.
 */
#include "kaframework/ios/Md5.h"

#include "kaframework/ios/HexText.h"
#include "kaframework/ios/KaString.h"
#include "kaframework/ios/Sha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A null digest means the row has no expected value for that algorithm, and the loop skips it.
struct DigestCase {
    std::string message;
    const char* md5;
    const char* sha256;
};

// RFC 1321 and FIPS 180-4 examples, then the padding boundaries (55, 56, 63, 64, 65, 119, 120 bytes).
const DigestCase kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"a", "0cc175b9c0f1b6a831c399e269772661", nullptr},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f", nullptr},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", nullptr},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65",
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218",
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5",
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367",
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435",
     "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613",
     "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537",
     "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
};

TEST(Digest, StandardVectors) {
    for (const DigestCase& v : kVectors) {
        if (v.md5) {
            EXPECT_EQ(md5::hexDigest(v.message.data(), v.message.size()), v.md5) << v.message.size();
            // Just a pointer is passed, so the length comes from the terminating zero. A message
            // with a zero byte inside would be cut short here and must not go into the table.
            EXPECT_EQ(getMD5Str(KaString::createWithUtf8(v.message.c_str()))->getUtf8(), v.md5);
        }
        if (v.sha256) {
            EXPECT_EQ(sha256Hex(v.message.data(), v.message.size()), v.sha256) << v.message.size();
        }
    }
}

// Fed in two pieces split at every position, the digests match the one-shot ones.
TEST(Digest, AnySplitOfTheInputGivesTheSameDigest) {
    // 130 bytes are two full 64-byte blocks and 2 more, so the splits fall inside a block, exactly
    // on the boundaries at 64 and 128, and in the short tail.
    const std::string text(130, 'a');
    const std::string md5Whole = md5::hexDigest(text.data(), text.size());
    const std::string shaWhole = sha256Hex(text.data(), text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The bound is inclusive: split 0 makes the first update empty and split 130 the second, so an
    // update of no bytes must leave the state as it was.
    for (size_t split = 0; split <= text.size(); ++split) {
        md5::md5_context m;
        md5::md5_starts(&m);
        md5::md5_update(&m, bytes, split);
        md5::md5_update(&m, bytes + split, text.size() - split);
        unsigned char md5Digest[16];
        md5::md5_finish(&m, md5Digest);
        EXPECT_EQ(hexText(md5Digest, 16), md5Whole) << split;

        SHA256 s;
        s.init();
        s.update(bytes, split);
        s.update(bytes + split, text.size() - split);
        unsigned char shaDigest[SHA256::DIGEST_SIZE];
        s.final(shaDigest);
        EXPECT_EQ(hexText(shaDigest, sizeof shaDigest), shaWhole) << split;
    }
}

TEST(Digest, MillionAs) {
    // 1000000 is 15625 times 64, so the text ends on a block boundary and the padding fills a
    // block of its own.
    const std::string text(1000000, 'a');
    EXPECT_EQ(md5::hexDigest(text.data(), text.size()), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(sha256Hex(text.data(), text.size()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, TextIsHashedOverItsUtf8Bytes) {
    // The literal is broken after 9F because a hex escape swallows every hex digit that follows,
    // and the next letter, e, is one.
    KaString* text = KaString::createWithUtf8("Gr\xC3\xBC\xC3\x9F"
                                              "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8D\xAC");
    // The length counts code points: the 20 bytes hold 11 of them, and the last, of four bytes,
    // counts once. UTF-16 units would give 12.
    EXPECT_EQ(text->length(), 11);
    EXPECT_EQ(getMD5Str(text)->getUtf8(), "5df9ad20cb8a1b7fafa969cd076f5790");
    EXPECT_EQ(getMD5Str(KaString::createWithUtf8(""))->getUtf8(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(getMD5Str(nullptr), nullptr);
}

TEST(Digest, TransformOfNoBlocksChangesNothing) {
    SHA256 a, b;
    a.init();
    b.init();
    const unsigned char block[64] = {};
    // With a count of 0 the block must not be mixed in, so both objects finish as the digest of an
    // empty message.
    a.transform(block, 0);
    unsigned char da[32], db[32];
    a.final(da);
    b.final(db);
    EXPECT_EQ(0, memcmp(da, db, 32));
}

} // namespace
