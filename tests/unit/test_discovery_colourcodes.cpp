// Reading the game's colour codes in a server's name: the plain name and the
// stretches of one colour.

#include "support/TestSupport.h"

#include "discovery/ColourCodes.h"

#include <gtest/gtest.h>

#include <vector>

// How a failed check shows a run.
static void PrintTo(const ColourRun& run, std::ostream* out)
{
    *out << "{\"" << run.text.toStdString() << "\", " << run.colour << "}";
}

namespace {

using Runs = std::vector<ColourRun>;

// One name with both readings of it: the text without codes and the coloured stretches. The
// description is printed when a check fails.
struct Case {
    const char* what;
    QByteArray name;
    QByteArray plain;
    Runs runs;
};

TEST(ColourCodes, TableOfNames)
{
    using namespace colour;
    // A caret followed by a digit or an ASCII letter is a code; before anything else, or at the
    // end, it is text. The colour is the last three bits of the character: 'G' is 0x47, giving 7,
    // white, and '8' is 0x38, giving 0, black. In "a^^b" the first caret is followed by a caret
    // and stays, the second takes the b with it, so "a^" is left. Names holding a zero byte are
    // given with their length, as the text would otherwise end there.
    const Case cases[] = {
        {"empty", "", "", {}},
        {"no codes", "Friday Night Frags", "Friday Night Frags", {{"Friday Night Frags", NONE}}},
        {"two colours", "^1Red ^7Base", "Red Base", {{"Red ", RED}, {"Base", WHITE}}},
        {"text before the first code", "The ^4Blue", "The Blue", {{"The ", NONE}, {"Blue", BLUE}}},
        {"every digit", "^0a^1b^2c^3d^4e^5f^6g^7h^8i^9j", "abcdefghij",
         {{"a", BLACK}, {"b", RED}, {"c", GREEN}, {"d", YELLOW}, {"e", BLUE}, {"f", CYAN},
          {"g", MAGENTA}, {"h", WHITE}, {"i", BLACK}, {"j", RED}}},
        {"letters are codes by their last three bits", "^ax^Gy^zw^Dv^Zu", "xywvu",
         {{"x", RED}, {"y", WHITE}, {"w", GREEN}, {"v", BLUE}, {"u", GREEN}}},
        {"a trailing caret is a caret", "Frags^", "Frags^", {{"Frags^", NONE}}},
        {"a caret alone", "^", "^", {{"^", NONE}}},
        {"a code at the end shows nothing", "Frags^3", "Frags", {{"Frags", NONE}}},
        {"codes alone", "^1^2^3", "", {}},
        {"a caret after a code is text", "^2^", "^", {{"^", GREEN}}},
        {"two carets are two carets", "a^^ b^^", "a^^ b^^", {{"a^^ b^^", NONE}}},
        {"the second of two carets starts a code with a letter", "a^^b", "a^", {{"a^", NONE}}},
        {"the second of two carets can start a code", "^^1x", "^x", {{"^", NONE}, {"x", RED}}},
        {"three carets and a digit", "^^^2g", "^^g", {{"^^", NONE}, {"g", GREEN}}},
        {"a caret before punctuation or a blank", "^_^ ^ ^!^.", "^_^ ^ ^!^.", {{"^_^ ^ ^!^.", NONE}}},
        {"a caret before a byte above 127", "^\xE9t\xE9", "^\xE9t\xE9", {{"^\xE9t\xE9", NONE}}},
        {"Latin-1 text in colour", "^1Caf\xE9 ^2\xFC\xDF", "Caf\xE9 \xFC\xDF",
         {{"Caf\xE9 ", RED}, {"\xFC\xDF", GREEN}}},
        {"a caret before a zero byte", QByteArray("^\0^1z", 5), QByteArray("^\0z", 3),
         {{QByteArray("^\0", 2), NONE}, {"z", RED}}},
        {"the same colour again is one run", "^1a^1b^9c", "abc", {{"abc", RED}}},
        {"a code between two codes changes nothing shown", "^1a^2^1b", "ab", {{"ab", RED}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainName(c.name), c.plain) << c.what;
        EXPECT_EQ(ColourRuns(c.name), c.runs) << c.what;
    }
}

TEST(ColourCodes, TheRunsMakeUpThePlainName)
{
    // Every name of up to four bytes from an alphabet of what matters.
    const QByteArray alphabet("^1a_\xE9", 5);
    std::vector<QByteArray> names{""};
    // Lengthens the names of the previous round by each of the five bytes. With the empty name
    // that makes 1 + 5 + 25 + 125 + 625 = 781 names.
    for (int length = 1; length <= 4; ++length) {
        std::vector<QByteArray> longer;
        for (const QByteArray& name : names)
            if (name.size() == length - 1)
                for (const char c : alphabet)
                    longer.push_back(name + c);
        // Added only after the loop over the names is done, since growing the list during it would
        // invalidate its iterators.
        names.insert(names.end(), longer.begin(), longer.end());
    }
    for (const QByteArray& name : names) {
        QByteArray joined;
        const Runs runs = ColourRuns(name);
        for (size_t i = 0; i < runs.size(); ++i) {
            joined += runs[i].text;
            EXPECT_FALSE(runs[i].text.isEmpty()) << name.constData();
            if (i > 0) {
                // Neighbouring runs must differ in colour: equal ones have to be merged, even
                // where codes that show nothing stood between them.
                EXPECT_NE(runs[i].colour, runs[i - 1].colour) << name.constData();
            }
        }
        EXPECT_EQ(joined, PlainName(name)) << name.constData();
        EXPECT_LE(PlainName(name).size(), name.size());
    }
}

TEST(ColourCodes, LongNames)
{
    // A name as long as a datagram allows, codes all through it.
    QByteArray name;
    QByteArray plain;
    for (int i = 0; i < 8000; ++i) {
        // The colours go round from 0 to 7, so neighbours always differ and each step makes a run
        // of its own, 8000 in all. Each step adds four bytes, which with the final caret makes
        // 32001.
        name += "^" + QByteArray::number(i % 8) + "ab";
        plain += "ab";
    }
    // Nothing follows this caret, so it is text and joins the last run instead of starting one.
    name += "^";
    plain += "^";
    EXPECT_EQ(PlainName(name), plain);
    const Runs runs = ColourRuns(name);
    ASSERT_EQ(runs.size(), 8000u);
    EXPECT_EQ(runs.front(), (ColourRun{"ab", colour::BLACK}));
    // The last step is 7999, and 7999 % 8 is 7, white.
    EXPECT_EQ(runs.back(), (ColourRun{"ab^", colour::WHITE}));
    const QByteArray uncoloured(65536, 'x');
    EXPECT_EQ(PlainName(uncoloured), uncoloured);
    EXPECT_EQ(ColourRuns(uncoloured), (Runs{{uncoloured, colour::NONE}}));
}

} // namespace
