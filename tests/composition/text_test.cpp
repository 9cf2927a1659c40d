/*
 * Fixes the behaviour of the UTF-8 text helpers: trimming, lower-casing, counting, and finding or
 * replacing bad bytes. Most tests are tables run through one helper or a closely related pair.
 * Ill-formed bytes are ordinary input throughout: trimming and lower-casing pass them through,
 * counting includes them, and to_valid_utf8 replaces them. Lower-casing must not depend on the ICU
 * default locale, process-wide state that one test changes and puts back.
 */
#include "composition/text.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <string_view>

namespace vellum_quills::composition {
namespace {

struct TextCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

// White space means the Unicode White_Space property, so U+00A0 and U+3000 go while U+200B and
// U+FEFF stay. is_blank must agree with trim: it is true exactly when nothing would be left.
TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const TextCase cases[] = {
        {"empty", "", ""},
        {"ascii white space", " \t\n\v\f\rtone \r\n", "tone"},
        {"inner white space stays", "  a \t b  ", "a \t b"},
        {"next line and no-break space", "\u0085\u00A0tone\u00A0\u0085", "tone"},
        {"ogham space and en quad", "\u1680\u2000tone\u200A", "tone"},
        {"line and paragraph separators", "\u2028tone\u2029", "tone"},
        {"narrow, math and ideographic spaces", "\u202F\u205Ftone\u3000", "tone"},
        {"zero width space is not white space", "\u200Btone\u200B", "\u200Btone\u200B"},
        {"mongolian vowel separator is not white space", "\u180Etone", "\u180Etone"},
        {"byte order mark is not white space", "\uFEFFtone", "\uFEFFtone"},
        {"only white space", " \u3000\n ", ""},
        {"multi-byte content at the ends", "\u00A0\u00E9t\u00E9\u3000", "\u00E9t\u00E9"},
        {"ill-formed bytes are kept", " \xFF tone \xC3 ", "\xFF tone \xC3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trim(row.input), row.expected);
        EXPECT_EQ(is_blank(row.input), row.expected.empty());
    }
}

TEST(Text, TrimStartAndEndAreOneSided) {
    EXPECT_EQ(trim_start("\u3000 a \u3000"), "a \u3000");
    EXPECT_EQ(trim_end("\u3000 a \u3000"), "\u3000 a");
}

TEST(Text, WhiteSpacePropertyMatchesTheListedCharacters) {
    const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                              0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // 0x110000 is one past the last code point and must simply answer false.
    const char32_t not_white[] = {0x08, 0x0E, 0x1C, 0x41, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x110000};
    // The unary plus promotes char32_t to an integer, because a char stream has no usable output
    // operator for the character type in current C++.
    for (char32_t character : white) EXPECT_TRUE(is_white_space(character)) << std::hex << +character;
    for (char32_t character : not_white) EXPECT_FALSE(is_white_space(character)) << std::hex << +character;
}

// The full mapping looks at context and may change the length. U+0130 turns into two characters,
// and a capital sigma becomes U+03C2 only at the end of a word with a letter before it, so a lone
// one gives U+03C3. The literal "A\xFF" "B" is split because the hex escape would otherwise take
// the B as another digit.
TEST(Text, LowerCaseUsesTheFullRootMapping) {
    const TextCase cases[] = {
        {"ascii", "Tone OF Voice 42", "tone of voice 42"},
        {"latin with accents", "\u00C9T\u00C9", "\u00E9t\u00E9"},
        {"capital I with dot above becomes i and a combining dot", "\u0130stanbul", "i\u0307stanbul"},
        {"dotless i is left alone", "\u0131", "\u0131"},
        {"capital I is i, whatever the locale", "I", "i"},
        {"sigma ending a word becomes final", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"sigma inside a word stays medial", "\u03A3\u0391\u03A3\u0391", "\u03C3\u03B1\u03C3\u03B1"},
        {"final sigma before a space", "\u0391\u03A3 \u0392", "\u03B1\u03C2 \u03B2"},
        {"lone sigma", "\u03A3", "\u03C3"},
        {"capital sharp s", "STRA\u1E9EE", "stra\u00DFe"},
        {"cherokee and deseret", "\u13A0\U00010400", "\uAB70\U00010428"},
        {"ill-formed bytes are kept", "A\xFF" "B", "a\xFF" "b"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(to_lower(row.input), row.expected);
    }
}

// One input is plain ASCII and the other is mixed. Both are lowered while the Turkish locale is in
// force, and compared only after the saved one is back.
TEST(Text, LowerCaseIgnoresTheDefaultLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Turkish would give a dotless i and drop the combining dot.
    const std::string plain = to_lower("I");
    const std::string mixed = to_lower("I\u00C7\u0130");
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(plain, "i");
    EXPECT_EQ(mixed, "i\u00E7i\u0307");
}

// Only the appended part is lowered: the capital K already in out stays.
TEST(Text, AppendLowerKeepsWhatIsThere) {
    std::string out = "Key: ";
    append_lower(out, "\u00C9T\u00C9");
    append_lower(out, " AND");
    EXPECT_EQ(out, "Key: \u00E9t\u00E9 and");
}

// U+1F600 takes four bytes in UTF-8 and two units in UTF-16 but counts once, so with the x after
// it the result is 2.
TEST(Text, ScalarCountCountsCharactersNotBytesOrUnits) {
    const struct {
        std::string_view name;
        std::string_view input;
        std::size_t expected;
    } cases[] = {
        {"empty", "", 0},
        {"ascii", "tone", 4},
        {"two-byte characters", "\u00E9t\u00E9", 3},
        {"three-byte characters", "\u65E5\u672C", 2},
        {"outside the basic plane", "\U0001F600x", 2},
        {"combining mark counts by itself", "i\u0307", 2},
        {"ill-formed byte counts as one", "a\xFF" "b", 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scalar_count(row.input), row.expected);
    }
}

// A cut sequence is replaced as a whole: E6 97 is a proper beginning and yields one U+FFFD. A0 can
// never follow ED, so the three bytes of ED A0 80 are replaced one by one.
TEST(Text, InvalidUtf8IsFoundAndReplaced) {
    const TextCase cases[] = {
        {"valid", "a\u00E9\u65E5\U0001F600", "a\u00E9\u65E5\U0001F600"},
        {"stray continuation byte", "a\x80" "b", "a\uFFFD" "b"},
        {"truncated sequence at the end", "a\xE6\x97", "a\uFFFD"},
        {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Well-formed input must come back unchanged, so comparing the row's input with its
        // expected text also tells whether the input is valid.
        EXPECT_EQ(is_valid_utf8(row.input), row.input == row.expected);
        EXPECT_EQ(to_valid_utf8(row.input), row.expected);
    }
}

// The command line refuses standard input that is not UTF-8 by this test.
TEST(Text, ValidUtf8) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain"));
    EXPECT_TRUE(is_valid_utf8("é ✓ 😀"));
    // The length is given so that the NUL and the text after it are part of the input.
    EXPECT_TRUE(is_valid_utf8(std::string("nul\0inside", 10)));
    EXPECT_FALSE(is_valid_utf8("\xff"));
    EXPECT_FALSE(is_valid_utf8("\xc3"));            // cut short
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));        // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));    // a surrogate
    EXPECT_FALSE(is_valid_utf8("ok\xf4\x90\x80\x80"));  // beyond U+10FFFF
}

}  // namespace
}  // namespace vellum_quills::composition
