#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "strings/zol_extensions.h"

using namespace slidebox::strings;

TEST(ReplaceAllStrings, SearchesAgainFromTheStartSoMadeTextIsReplacedToo) {
    QString letters = "aaaa";
    EXPECT_TRUE(replaceAllStrings(letters, "aa", "a"));
    EXPECT_EQ(letters, "a");

    QString blanks = "a      b  c";
    replaceAllStrings(blanks, "  ", " ");
    EXPECT_EQ(blanks, "a b c");

    // Removing "bc" from "abcbcc" joins a new "bc" in front of the cut.
    QString joined = "abcbcc";
    replaceAllStrings(joined, "bc", "");
    EXPECT_EQ(joined, "ac");

    // A replacement as long as its target: occurrences keep moving left.
    QString reorder = "abab";
    EXPECT_TRUE(replaceAllStrings(reorder, "ab", "ba"));
    EXPECT_EQ(reorder, "bbaa");

    // A longer replacement that still ends: "aab" -> "abba" -> "bbaba" -> "bbbbaa".
    QString grows = "aab";
    EXPECT_TRUE(replaceAllStrings(grows, "ab", "bba"));
    EXPECT_EQ(grows, "bbbbaa");
}

TEST(ReplaceAllStrings, EmptyTargetOrAbsentTargetChangesNothing) {
    QString text = "abc";
    EXPECT_TRUE(replaceAllStrings(text, "", "x"));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(replaceAllStrings(text, "B", "x")); // exact: case counts
    EXPECT_EQ(text, "abc");
}

TEST(ReplaceAllStrings, GuardRefusesRequestsThatNeverEnd) {
    // The replacement holds its target: refused, text unchanged.
    QString text = "xax";
    EXPECT_FALSE(replaceAllStrings(text, "a", "aa"));
    EXPECT_EQ(text, "xax");
    // ...unless there is nothing to replace, which ends at once.
    QString absent = "xyz";
    EXPECT_TRUE(replaceAllStrings(absent, "a", "aa"));
    EXPECT_EQ(absent, "xyz");

    // "ab" -> "bbaa" keeps making a new "ab" without holding one.
    QString runaway = "aab";
    EXPECT_FALSE(replaceAllStrings(runaway, "ab", "bbaa"));
    EXPECT_EQ(runaway, "aab");
}

TEST(ReplaceAllStrings, LongBlankRunCollapsesToOne) {
    QString text = QString(200000, QLatin1Char(' ')) + "x";
    replaceAllStrings(text, "  ", " ");
    EXPECT_EQ(text, " x");
}

namespace {
// The operation as told: find the first occurrence from the start, replace,
// start over. Bounded here so that the comparison below always ends.
std::optional<QString> replaceFromStartEachTime(QString text, const QString& target,
                                                const QString& replacement) {
    for (int step = 0; step < 10000; ++step) {
        const qsizetype at = text.indexOf(target);
        if (at < 0)
            return text;
        text.replace(at, target.size(), replacement);
    }
    return std::nullopt;
}
} // namespace

TEST(ReplaceAllStrings, SameResultAsStartingOverAfterEachReplacement) {
    const std::vector<std::pair<QString, QString>> rules{{"ab", "ba"},  {"ab", "b"},   {"aa", "a"},
                                                         {"aba", "b"},  {"ab", "bba"}, {"ba", ""},
                                                         {"abb", "bab"}};
    int compared = 0;
    for (int bits = 0; bits < (1 << 9); ++bits) {
        for (int length : {3, 6, 9}) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += (bits >> i & 1) ? QLatin1Char('b') : QLatin1Char('a');
            for (const auto& [target, replacement] : rules) {
                const auto expected = replaceFromStartEachTime(text, target, replacement);
                if (!expected)
                    continue;
                QString actual = text;
                ASSERT_TRUE(replaceAllStrings(actual, target, replacement)) << qPrintable(text);
                ASSERT_EQ(actual, *expected) << qPrintable(text) << " " << qPrintable(target);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 3000);
}

TEST(ReplaceLineFeedAndCR, EveryKindOfWhiteSpaceBecomesOneBlank) {
    QString mixed = "\n\r\t";
    replaceLineFeedAndCRBySpace(mixed);
    EXPECT_EQ(mixed, " ");

    QString text = "\fone\ttwo  \n three\r";
    replaceLineFeedAndCRBySpace(text);
    EXPECT_EQ(text, " one two three "); // an end blank stays, as one blank

    QString untouched = "a\vb"; // vertical tab is not in the list
    replaceLineFeedAndCRBySpace(untouched);
    EXPECT_EQ(untouched, "a\vb");
}

namespace {
StringRange whole(const QString& s) {
    return {0, s.size()};
}
} // namespace

TEST(GetNbDigitElements, LastCountElementsInTextOrder) {
    const QString text = "10.5\n20.25\r\n30";
    QStringList found;
    EXPECT_TRUE(getNbDigitElements(text, 2, whole(text), found));
    EXPECT_EQ(found, QStringList({"20.25", "30"}));
}

TEST(GetNbDigitElements, TooFewQualifyingKeepsWhatWasFound) {
    const QString text = "12 word 34";
    QStringList found;
    EXPECT_FALSE(getNbDigitElements(text, 3, whole(text), found));
    EXPECT_EQ(found, QStringList({"12", "34"}));
}

TEST(GetNbDigitElements, TooFewElementsLeavesArrayUntouched) {
    const QString one = "5";
    QStringList found{"kept"};
    EXPECT_FALSE(getNbDigitElements(one, 2, whole(one), found));
    EXPECT_EQ(found, QStringList({"kept"}));

    // A leading blank makes an empty first element: two elements, so the
    // walk runs and the one number goes in although the answer is no.
    const QString leading = " 5";
    EXPECT_FALSE(getNbDigitElements(leading, 2, whole(leading), found));
    EXPECT_EQ(found, QStringList({"5", "kept"}));
}

TEST(GetNbDigitElements, NewElementsGoAheadOfOldOnes) {
    const QString text = "x 7 y 8";
    QStringList found{"old"};
    EXPECT_TRUE(getNbDigitElements(text, 2, whole(text), found));
    EXPECT_EQ(found, QStringList({"7", "8", "old"}));
}

TEST(GetNbDigitElements, AnyDigitOrStopQualifiesAndZeroIsNeverReached) {
    const QString text = "a1 . word b2c";
    QStringList found;
    EXPECT_FALSE(getNbDigitElements(text, 0, whole(text), found));
    EXPECT_EQ(found, QStringList({"a1", ".", "b2c"}));
}

TEST(GetNbDigitElements, OnlyTheRangeCountsAndAnOverlongRangeIsCut) {
    const QString text = "1 2 3 4";
    QStringList middle;
    EXPECT_TRUE(getNbDigitElements(text, 2, {2, 3}, middle)); // "2 3"
    EXPECT_EQ(middle, QStringList({"2", "3"}));

    QStringList tail;
    EXPECT_TRUE(getNbDigitElements(text, 1, {4, 100}, tail)); // "3 4"
    EXPECT_EQ(tail, QStringList({"4"}));

    QStringList outside;
    EXPECT_FALSE(getNbDigitElements(text, 1, {50, 3}, outside)); // nothing there
    EXPECT_TRUE(outside.isEmpty());
}

TEST(HidePassword, PasswordBecomesFiveAsterisksWhateverItsLength) {
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:secret@files.example.com:21/pub/x"),
              "ftp://joe:*****@files.example.com:21/pub/x");
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:s@files.example.com:21/pub/x"),
              "ftp://joe:*****@files.example.com:21/pub/x");
}

TEST(HidePassword, EmptyPasswordStaysEmptyAbsentOneIsMasked) {
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:@host:21/x"), "ftp://joe:@host:21/x");
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe@host:21/x"), "ftp://joe:*****@host:21/x");
}

TEST(HidePassword, SchemeIsAlwaysFtpAndQueryIsLeftOut) {
    EXPECT_EQ(hidePasswordOfURLString("http://ann:pw@www.example.org:8080/a/b?q=1#top"),
              "ftp://ann:*****@www.example.org:8080/a/b");
}

TEST(HidePassword, MissingPartsStandAsEmptyText) {
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:pw@host/x"), "ftp://joe:*****@host:/x");
    EXPECT_EQ(hidePasswordOfURLString("http://example.com/"), "ftp://:*****@example.com:/");
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:pw@host:21"), "ftp://joe:*****@host:21");
}

TEST(HidePassword, TrailingDoubleSlashIsDropped) {
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:pw@host:21//"), "ftp://joe:*****@host:21");
}

TEST(HidePassword, PasswordHoldingAnAtSignIsHiddenWhole) {
    EXPECT_EQ(hidePasswordOfURLString("ftp://joe:p@ss@host:21/"), "ftp://joe:*****@host:21/");
}

TEST(HidePassword, TextThatIsNoAddressGivesNothing) {
    for (const char* text :
         {"", "just words", "ftp://joe:pw@host/a b", "ftp://joe:pw@host:port/",
          "ftp://joe:pw@host/%zz", "//joe:pw@host/", "ftp://joe:pw@h\xc3\xb4st/"})
        EXPECT_TRUE(hidePasswordOfURLString(QString::fromUtf8(text)).isEmpty()) << text;
}
