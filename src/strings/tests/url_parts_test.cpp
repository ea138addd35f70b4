#include <gtest/gtest.h>

#include "strings/url_parts.h"

using slidebox::strings::UrlParts;

TEST(UrlParts, SplitsAnAddressTellingAbsentFromEmpty) {
    using Part = std::optional<QString>;
    const struct {
        const char* text;
        QString scheme;
        Part user, password, host, port;
        QString path;
    } rows[] = {
        // Escapes kept, a port's leading zeros go, query and fragment left out.
        {"sftp://joe:se%40cret@example.com:0022/pub/file.txt?x=1#f", "sftp", "joe", "se%40cret",
         "example.com", "22", "/pub/file.txt"},
        {"ftp://host/", "ftp", {}, {}, "host", {}, "/"},
        {"ftp://joe:@host:/", "ftp", "joe", "", "host", {}, "/"}, // "host:" names no port
        {"ftp://u:p@[2001:db8::1]:21/x", "ftp", "u", "p", "[2001:db8::1]", "21", "/x"},
        {"mailto:ann@example.org", "mailto", {}, {}, {}, {}, "ann@example.org"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto url = UrlParts::parse(row.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, row.scheme);
        EXPECT_EQ(url->user, row.user);
        EXPECT_EQ(url->password, row.password);
        EXPECT_EQ(url->host, row.host);
        EXPECT_EQ(url->port, row.port);
        EXPECT_EQ(url->path, row.path);
    }
}

TEST(UrlParts, RefusesWhatNoAddressHolds) {
    for (const char* text : {"", "1ftp://host/", "no-scheme", "ftp://host:12a/", "ftp://host/%4",
                             "ftp://host/\x7f", "ftp://host/\t", "ftp://[::1/x", "ftp://[::1]x/"})
        EXPECT_FALSE(UrlParts::parse(QString::fromLatin1(text))) << text;
}
