#include <gtest/gtest.h>

#include "strings/url_parts.h"

using slidebox::strings::UrlParts;

TEST(UrlParts, SplitsAFullAddress) {
    auto url = UrlParts::parse("sftp://joe:se%40cret@example.com:0022/pub/file.txt?x=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "sftp");
    EXPECT_EQ(url->user, QString("joe"));
    EXPECT_EQ(url->password, QString("se%40cret")); // escapes kept
    EXPECT_EQ(url->host, QString("example.com"));
    EXPECT_EQ(url->port, QString("22")); // a number: leading zeros go
    EXPECT_EQ(url->path, "/pub/file.txt");
}

TEST(UrlParts, TellsAbsentFromEmpty) {
    auto noUser = UrlParts::parse("ftp://host/");
    ASSERT_TRUE(noUser);
    EXPECT_FALSE(noUser->user);
    EXPECT_FALSE(noUser->password);
    EXPECT_FALSE(noUser->port);

    auto emptyPassword = UrlParts::parse("ftp://joe:@host:/");
    ASSERT_TRUE(emptyPassword);
    ASSERT_TRUE(emptyPassword->password);
    EXPECT_TRUE(emptyPassword->password->isEmpty());
    EXPECT_FALSE(emptyPassword->port); // "host:" names no port
}

TEST(UrlParts, BracketedHostKeepsItsColons) {
    auto url = UrlParts::parse("ftp://u:p@[2001:db8::1]:21/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, QString("[2001:db8::1]"));
    EXPECT_EQ(url->port, QString("21"));
    EXPECT_FALSE(UrlParts::parse("ftp://[::1/x"));
    EXPECT_FALSE(UrlParts::parse("ftp://[::1]x/"));
}

TEST(UrlParts, AddressWithoutAuthorityHasOnlyAPath) {
    auto url = UrlParts::parse("mailto:ann@example.org");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "mailto");
    EXPECT_FALSE(url->host);
    EXPECT_EQ(url->path, "ann@example.org");
}

TEST(UrlParts, RefusesWhatNoAddressHolds) {
    for (const char* text : {"", "1ftp://host/", "no-scheme", "ftp://host:12a/", "ftp://host/%4",
                             "ftp://host/\x7f", "ftp://host/\t"})
        EXPECT_FALSE(UrlParts::parse(QString::fromLatin1(text))) << text;
}
