/*
 * Checks yCrypto against fixed vectors: base64 as a single line and with line feeds, Blowfish-CBC
 * encryption, and password strings built from a SHA-1 digest. The key and vector are handed over
 * through configure_cipher and stay in force for later calls, so each cipher test that needs them
 * configures them first and the fixture clears them afterwards. Base64 and password tests need no
 * such setup. Cipher failures come back as negative errno values, except that a failing
 * configure_cipher throws.
 */
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "esl/esl_exception.h"
#include "qjnet/tls/y_crypto.h"
#include "common/temp_folder.h"

namespace {

// Turns each pair of hex digits into one byte, so "6B77" gives 0x6B and 0x77. A pair that does not
// start with a hex digit makes std::stoi throw.
std::string from_hex(const char* hex)
{
    std::string bytes;
    // Testing hex[i] first keeps hex[i + 1] from being read past the terminator; an odd last digit
    // is dropped.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

std::string encoded(const std::string& data, bool single_line)
{
    // The string copies the characters before the temporary result of base64_encode is destroyed.
    return yCrypto::base64_encode(data.data(), data.size(), single_line).get();
}

std::string decoded(const std::string& text, bool single_line)
{
    size_t length = 0;
    std::unique_ptr<char[]> data = yCrypto::base64_decode(text.data(), text.size(), length, single_line);
    // Built from the reported length, because decoded bytes may contain zeros.
    return std::string(data.get(), length);
}

TEST(YCrypto_Base64, PublishedVectorsBothForms)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [data, text] : vectors)
    {
        // The multi-line form ends even a short text with a line feed, but empty input stays
        // empty.
        const std::string lines = *text ? std::string(text) + "\n" : "";
        EXPECT_EQ(encoded(data, true), text) << data;
        // Leaving out the third argument must give the single-line form. The std::string makes the
        // comparison one of characters instead of pointers.
        EXPECT_EQ(yCrypto::base64_encode(data, std::strlen(data)).get(), std::string(text)) << data;
        EXPECT_EQ(encoded(data, false), lines) << data;
        EXPECT_EQ(decoded(text, true), data) << text;
        EXPECT_EQ(decoded(lines, false), data) << text;
    }
}

TEST(YCrypto_Base64, LineFeedAfterEvery64CharactersAndAtTheEnd)
{
    // 48 bytes are 16 groups of three, which encode to exactly 64 characters. A full last line
    // gets one line feed, not two, and a 49th byte starts a new line with "QQ==".
    std::string line;
    for (int i = 0; i < 16; ++i)
        line += "QUFB"; // "AAA"
    EXPECT_EQ(encoded(std::string(48, 'A'), false), line + "\n");
    EXPECT_EQ(encoded(std::string(49, 'A'), false), line + "\nQQ==\n");
    EXPECT_EQ(encoded(std::string(49, 'A'), true), line + "QQ==");
    EXPECT_EQ(decoded(line + "\nQQ==\n", false), std::string(49, 'A'));
}

TEST(YCrypto_Base64, TextThatDoesNotDecodeGivesNothing)
{
    // '@' is outside the base64 alphabet.
    EXPECT_EQ(decoded("@@@@", true), "");
    EXPECT_EQ(decoded("", false), "");
}

TEST(YCrypto, DataSizeRound8)
{
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {256, 256}};
    for (const auto& [size, rounded] : cases)
        EXPECT_EQ(yCrypto::data_size_round8(size), rounded) << size;
}

class YCrypto_Cipher : public ::testing::Test
{
protected:
    // The published Blowfish-CBC test vector.
    static yCrypto::Cipher_Config published_config()
    {
        yCrypto::Cipher_Config config;
        // The hex must supply at least key_size bytes, since memcpy reads that many from the
        // temporary string.
        std::memcpy(config.key, from_hex("0123456789ABCDEFF0E1D2C3B4A59687").data(), yCrypto::key_size);
        std::memcpy(config.vector, from_hex("FEDCBA9876543210").data(), yCrypto::vector_size);
        return config;
    }
    static constexpr const char* clear_text = "7654321 Now is the time for ";
    static constexpr const char* cipher_hex = "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC";

    // Without this, a configured key would leak into the next test, and the one that expects an
    // unconfigured cipher would depend on test order.
    void TearDown() override { yCrypto::clear_cipher(); }
};

TEST_F(YCrypto_Cipher, PublishedVectorEachCallFromTheConfiguredVector)
{
    yCrypto::configure_cipher(published_config());
    const std::string expected = from_hex(cipher_hex);
    // The second round must give the same bytes, which shows that chaining starts again from the
    // configured vector instead of the last cipher block.
    for (int round = 0; round < 2; ++round)
    {
        char out[40];
        // The text has 28 characters; with its terminator that is 29 bytes, padded to 32.
        ASSERT_EQ(yCrypto::blowfish_cbc(clear_text, std::strlen(clear_text) + 1, out, true, sizeof(out)), 32);
        EXPECT_EQ(std::string(out, 32), expected);
        // The 8 bytes of room beyond the result must come back zeroed.
        EXPECT_EQ(std::string(out + 32, sizeof(out) - 32), std::string(sizeof(out) - 32, '\0'));
    }
    char back[32];
    ASSERT_EQ(yCrypto::blowfish_cbc(expected.data(), expected.size(), back, false, sizeof(back)), 32);
    // Works as a C string because the terminator was encrypted along with the text.
    EXPECT_STREQ(back, clear_text);

    char text[64];
    ASSERT_EQ(yCrypto::encrypt_to_base64(clear_text, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "a3e01jAG3uYFsVbidAOXk1jeuecVRhbZWfFlK9X/ksw=\n");
    // 32 deciphered bytes and one for the terminator.
    char clear[33];
    ASSERT_EQ(yCrypto::decrypt_base64(text, clear, sizeof(clear)), 0);
    EXPECT_STREQ(clear, clear_text);
}

TEST_F(YCrypto_Cipher, EightCharactersAreTwelveBase64CharactersAndALineFeed)
{
    yCrypto::configure_cipher(published_config());
    char text[16];
    ASSERT_EQ(yCrypto::encrypt_to_base64("Pemtor!!", text, sizeof(text)), 0);
    // Eight characters fill one 8-byte block, which is 12 base64 characters. Encrypting the
    // terminator too would need a second block and give 24.
    EXPECT_EQ(std::strlen(text), 13u);
    EXPECT_EQ(text[12], '\n');
    char clear[9];
    ASSERT_EQ(yCrypto::decrypt_base64(text, clear, sizeof(clear)), 0);
    EXPECT_STREQ(clear, "Pemtor!!");
    // Eight bytes of room would leave the clear text without its end.
    char tight[8];
    EXPECT_EQ(yCrypto::decrypt_base64(text, tight, sizeof(tight)), -EBADMSG);
    // A refused decryption must not leave part of the clear text in the caller's buffer.
    EXPECT_EQ(std::string(tight, sizeof(tight)), std::string(sizeof(tight), '\0'));
}

TEST_F(YCrypto_Cipher, OversizedAndBrokenInputIsRefused)
{
    yCrypto::configure_cipher(published_config());
    const std::string too_long(257, 'x');
    char out[400];
    EXPECT_EQ(yCrypto::encrypt_to_base64(too_long.c_str(), out, sizeof(out)), -EMSGSIZE);
    EXPECT_EQ(yCrypto::blowfish_cbc(too_long.data(), too_long.size(), out, true, sizeof(out)), -EMSGSIZE);
    // Three bytes pad to 8, one more than the room given.
    EXPECT_EQ(yCrypto::blowfish_cbc("abc", 3, out, true, 7), -ENOBUFS);

    // 264 is a multiple of 8, so the refusal is about size and not about an incomplete block. Both
    // strings must outlive the table, which keeps pointers into them.
    const std::string b64_of_264 = encoded(std::string(264, 'y'), false);
    const std::string b64_of_16 = encoded(std::string(16, 'y'), false);
    const struct
    {
        const char* text;
        size_t out_size;
        int result;
    } cases[] = {
        {b64_of_264.c_str(), sizeof(out), -EMSGSIZE},
        {b64_of_16.c_str(), 15, -ENOBUFS},
        {"@@@@\n", sizeof(out), -EBADMSG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(yCrypto::decrypt_base64(c.text, out, c.out_size), c.result) << c.text;
}

TEST_F(YCrypto_Cipher, UnconfiguredOrUnloadableCipherFailsWhileBase64AndHashingWork)
{
    char out[16];
    EXPECT_FALSE(yCrypto::cipher_configured());
    EXPECT_EQ(yCrypto::encrypt_to_base64("abc", out, sizeof(out)), -ENOKEY);
    // The text is well-formed base64 of 8 bytes, so only the missing key can be the reason for the
    // failure.
    EXPECT_EQ(yCrypto::decrypt_base64("a3e01jAG3uY=\n", out, sizeof(out)), -ENOKEY);

    Temp_Folder empty("pemtor-crypto-");
    yCrypto::Cipher_Config config = published_config();
    config.module_dir = empty.path().c_str();
    try
    {
        yCrypto::configure_cipher(config);
        // FAIL returns from the test, so the checks below run only after the exception.
        FAIL() << "a folder without the legacy module was accepted";
    }
    catch (const ESL_Exception& error)
    {
        EXPECT_NE(std::strstr(error.message(), "legacy provider"), nullptr) << error.message();
        EXPECT_NE(std::strstr(error.message(), empty.path().c_str()), nullptr) << error.message();
    }
    // A failed configure_cipher must leave no half-configured cipher behind.
    EXPECT_FALSE(yCrypto::cipher_configured());
    EXPECT_EQ(yCrypto::blowfish_cbc("abc", 3, out, true, sizeof(out)), -ENOKEY);
    EXPECT_EQ(encoded("foo", true), "Zm9v");
    EXPECT_STREQ(yCrypto::hash_password("abc", false).c_str(), "YrvAPH@$=>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST(YCrypto_Password, HashCarriesTheMarkerAndIsKeptUnlessForced)
{
    // SHA-1("abc") = A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D.
    const char* hashed = "YrvAPH@$=>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";
    EXPECT_STREQ(yCrypto::password_marker, "YrvAPH@$=>");
    EXPECT_STREQ(yCrypto::hash_password("abc", false).c_str(), hashed);
    // A value that already carries the marker comes back unchanged, so hashing twice does no harm.
    // Forcing hashes the whole string, marker included.
    EXPECT_STREQ(yCrypto::hash_password(hashed, false).c_str(), hashed);
    EXPECT_STREQ(yCrypto::hash_password(hashed, true).c_str(), "YrvAPH@$=>gfxIMm7lnIkSofO8HtDs87ZqmUw=");
    // An empty password stays empty even when forced, instead of becoming the digest of nothing.
    EXPECT_TRUE(yCrypto::hash_password("", true).empty());
}

TEST(YCrypto_Password, CheckComparesWithTheBareDigestAndALineFeed)
{
    // The expected value must be the digest without the marker but with the line feed of the
    // multi-line form; check_password returns 0 on a match.
    const struct
    {
        const char* password;
        const char* expected;
        bool equal;
    } cases[] = {
        {"abc", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n", true},
        {"abc", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", false},
        {"abc", "YrvAPH@$=>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", false},
        {"abd", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(yCrypto::check_password(c.password, c.expected) == 0, c.equal) << c.password << " " << c.expected;
}

TEST(YCrypto_Password, Sha1Base64AlwaysEndsWithinTheGivenLength)
{
    char out[10];
    // The filler makes a missing terminator show: ten bytes hold nine characters and the end.
    std::memset(out, 'x', sizeof(out));
    yCrypto::sha1_base64("abc", out, sizeof(out), true);
    EXPECT_STREQ(out, "qZk+NkcGg");
    char whole[41];
    yCrypto::sha1_base64("abc", whole, sizeof(whole), false);
    EXPECT_STREQ(whole, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=\n");
}

} // namespace
