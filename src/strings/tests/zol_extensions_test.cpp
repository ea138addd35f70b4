#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "strings/zol_extensions.h"

using namespace slidebox::strings;

TEST(ReplaceAllStrings, SearchesAgainFromTheStartSoMadeTextIsReplacedToo) {
    const struct {
        QString text, target, replacement, expected;
    } rows[] = {
        {"aaaa", "aa", "a", "a"},
        {"a      b  c", "  ", " ", "a b c"},
        {"abcbcc", "bc", "", "ac"},     // the cut joins a new "bc"
        {"abab", "ab", "ba", "bbaa"},   // same length: occurrences keep moving left
        {"aab", "ab", "bba", "bbbbaa"}, // longer, but ends: aab, abba, bbaba, bbbbaa
        {"abc", "", "x", "abc"},        // empty target
        {"abc", "B", "x", "abc"},       // exact: case counts
        {"x-x", "x", QString(5000, u'y'),
         QString(5000, u'y') + "-" + QString(5000, u'y')}, // grows, and ends
    };
    for (const auto& row : rows) {
        QString text = row.text;
        EXPECT_TRUE(replaceAllStrings(text, row.target, row.replacement)) << qPrintable(row.text);
        EXPECT_EQ(text, row.expected);
    }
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

TEST(GetNbDigitElements, WhichElementsQualifyAndWhereTheyGo) {
    const struct {
        QString text;
        int count;
        QStringList before;
        bool answer;
        QStringList after;
    } rows[] = {
        {"10.5\n20.25\r\n30", 2, {}, true, {"20.25", "30"}}, // the last `count`, in text order
        {"12 word 34", 3, {}, false, {"12", "34"}},          // too few: what was found stays
        {"5", 2, {"kept"}, false, {"kept"}},                 // too few elements: untouched
        {" 5", 2, {"kept"}, false, {"5", "kept"}},           // an empty first element counts
        {"x 7 y 8", 2, {"old"}, true, {"7", "8", "old"}},    // new ones go ahead of old ones
        {"a1 . word b2c",
         0,
         {},
         false,
         {"a1", ".", "b2c"}}, // any digit or stop; zero never reached
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.text));
        QStringList found = row.before;
        EXPECT_EQ(getNbDigitElements(row.text, row.count, whole(row.text), found), row.answer);
        EXPECT_EQ(found, row.after);
    }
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

TEST(HidePassword, FtpAddressWithFiveAsterisksForAnyPassword) {
    const std::pair<const char*, const char*> rows[] = {
        {"ftp://joe:secret@files.example.com:21/pub/x",
         "ftp://joe:*****@files.example.com:21/pub/x"},
        {"ftp://joe:s@files.example.com:21/pub/x", "ftp://joe:*****@files.example.com:21/pub/x"},
        {"ftp://joe:@host:21/x", "ftp://joe:@host:21/x"},     // empty password stays empty
        {"ftp://joe@host:21/x", "ftp://joe:*****@host:21/x"}, // absent one is masked
        {"http://ann:pw@www.example.org:8080/a/b?q=1#top",    // always ftp, no query
         "ftp://ann:*****@www.example.org:8080/a/b"},
        {"ftp://joe:pw@host/x", "ftp://joe:*****@host:/x"}, // missing parts are empty text
        {"http://example.com/", "ftp://:*****@example.com:/"},
        {"ftp://joe:pw@host:21", "ftp://joe:*****@host:21"},
        {"ftp://joe:pw@host:21//", "ftp://joe:*****@host:21"},   // trailing double slash dropped
        {"ftp://joe:p@ss@host:21/", "ftp://joe:*****@host:21/"}, // an @ in the password
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(hidePasswordOfURLString(text), expected) << text;
}

TEST(HidePassword, TextThatIsNoAddressGivesNothing) {
    for (const char* text :
         {"", "just words", "ftp://joe:pw@host/a b", "ftp://joe:pw@host:port/",
          "ftp://joe:pw@host/%zz", "//joe:pw@host/", "ftp://joe:pw@h\xc3\xb4st/"})
        EXPECT_TRUE(hidePasswordOfURLString(QString::fromUtf8(text)).isEmpty()) << text;
}
