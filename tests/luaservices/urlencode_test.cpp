// The URL loader's percent-encoding, byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "luabinding/ggurlloader.h"

namespace {

// Checks ggEncodeUrl against a table of exact results, passing pointer and length so that embedded
// zero bytes reach the encoder.
std::string encode(const std::string& url) { return ggEncodeUrl(url.data(), url.size()); }

TEST(UrlEncoding, TableOfCases)
{
    struct Case {
        std::string in, out;
    };
    // A percent sign stays only before two hex digits: "%41" is kept, "%zz" becomes "%25zz". The
    // explicit length 3 keeps the zero byte, where a plain literal would end.
    const Case cases[] = {
        {"http://h/a b?q=%41%zz", "http://h/a%20b?q=%41%25zz"},
        {"http://h/caf\xC3\xA9~", "http://h/caf%C3%A9~"},
        {"http://h/p?a=1&b=#f:/", "http://h/p?a=1&b=#f:/"},
        {"\"<>[\\]^`{|}\x7F", "%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7F"},
        {"%", "%25"},
        {"%4", "%254"},
        {"%4g", "%254g"},
        {"%af%AF", "%af%AF"},
        {"a\r\nb\tc", "a%0D%0Ab%09c"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xFF\x80", "%FF%80"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.in), c.out) << c.in;
}

}  // namespace
