/*
 * Checks the error status that operations fill in and the exception that carries one. A status is
 * built from a code and an optional argument, which determine its message and kind; the first
 * tests cover that step, including unknown codes, percent signs in the argument and the length
 * limit. The later ones show that a copy owns its message and outlives its source.
 */
#include "2dsg/errorstatus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(ErrorStatus, DefaultIsNoErrorWithEmptyMessage) {
    ErrorStatus s;
    EXPECT_EQ(0, s.code());
    EXPECT_FALSE(s.failed());
    EXPECT_STREQ("", s.message());
    // Kind 0 also belongs to real errors such as 2008, so success is told by failed() or the code
    // and not by the kind.
    EXPECT_EQ(0, s.kind());
}

struct MessageCase {
    int code;
    const char* argument;  // null: built with the code only
    const char* message;
    int kind;
};

TEST(ErrorStatus, MessagesAndKinds) {
    const MessageCase cases[] = {
        {6000, "a.png", "a.png: No such file or directory.", 2},
        {6016, "f.fnt", "f.fnt: Error while reading FNT file.", 2},
        {2008, "scaleMode", "Parameter 'scaleMode' must be one of the accepted values.", 0},
        {2010, "method", "Field 'method' must be one of the accepted values.", 0},
        {1, "main.lua:3: boom", "main.lua:3: boom", 2},
        // A code without an argument ignores the one given.
        {2006, "ignored", "The supplied index is out of bounds.", 1},
        {2150, nullptr,
         "An object cannot be added as a child to one of it's children (or children's children, "
         "etc.).",
         0},
        {5004, nullptr, "World is locked.", 2},
        {6017, nullptr, "Invalid font size.", 0},
        {7000, nullptr, "URL cannot be parsed.", 2},
        // A code that takes an argument but got none shows its text as it stands.
        {1, nullptr, "%s", 2},
        {6000, nullptr, "%s: No such file or directory.", 2},
        // Not in the table: no text, kind 0.
        {42, "x", "", 0},
        {-1, nullptr, "", 0},
    };
    for (const MessageCase& c : cases) {
        // A null argument selects the constructor that takes the code alone; null is never passed
        // on as text.
        ErrorStatus s = c.argument ? ErrorStatus(c.code, c.argument) : ErrorStatus(c.code);
        // Unknown codes count as failures too: 42 and -1 are not 0, although their message is
        // empty.
        EXPECT_TRUE(s.failed()) << c.code;
        EXPECT_EQ(c.code, s.code());
        EXPECT_STREQ(c.message, s.message()) << c.code;
        EXPECT_EQ(c.kind, s.kind()) << c.code;
    }
}

TEST(ErrorStatus, CallerTextIsNeverReadAsAFormat) {
    // Code 1 shows its argument as the whole message. Used as a format, this text would make %s
    // and %n read arguments that nobody passed.
    ErrorStatus lua(1, "attempt to index %s %d %n field");
    EXPECT_STREQ("attempt to index %s %d %n field", lua.message());
    ErrorStatus file(6000, "%s%s%s.png");
    EXPECT_STREQ("%s%s%s.png: No such file or directory.", file.message());
}

TEST(ErrorStatus, LongMessagesAreCutTo1023Characters) {
    const std::string name(2000, 'n');
    ErrorStatus s(6000, name.c_str());
    // The name alone exceeds the limit, so nothing of the suffix is left.
    EXPECT_EQ(std::string(1023, 'n'), s.message());

    // Exactly at the limit nothing is lost; one more character is cut.
    const std::string suffix = ": No such file or directory.";
    // The suffix has 28 characters, so the name gets 995 and the message is exactly 1023 long.
    const std::string fits(1023 - suffix.size(), 'f');
    EXPECT_EQ(fits + suffix, ErrorStatus(6000, fits.c_str()).message());
    // One more character makes 1024, and the cut takes the final full stop.
    const std::string over = fits + "g";
    EXPECT_EQ((over + suffix).substr(0, 1023), ErrorStatus(6000, over.c_str()).message());
}

TEST(ErrorStatus, CopiesOwnTheirMessage) {
    ErrorStatus* original = new ErrorStatus(6005, "pic.bmp");
    ErrorStatus copy(*original);
    ErrorStatus assigned;
    assigned = *original;
    // Copies that shared the original's text would point at freed memory from here on.
    delete original;
    EXPECT_STREQ("pic.bmp: Image format is not supported.", copy.message());
    EXPECT_STREQ("pic.bmp: Image format is not supported.", assigned.message());
    EXPECT_EQ(6005, assigned.code());

    ErrorStatus& self = assigned;
    // An assignment that released the old text before copying would lose the message here.
    assigned = self;
    EXPECT_STREQ("pic.bmp: Image format is not supported.", assigned.message());

    assigned = ErrorStatus();
    EXPECT_FALSE(assigned.failed());
    EXPECT_STREQ("", assigned.message());
}

TEST(BrivaneException, CarriesACopyOfTheStatus) {
    try {
        ErrorStatus s(6013, "img.jpg");
        // s is gone when the handler runs, so what() and status() have to read from the
        // exception's own copy.
        throw BrivaneException(s);
    } catch (const std::exception& e) {
        EXPECT_STREQ("img.jpg: Error while reading image file.", e.what());
        // Caught through the standard base class, which offers only what(); the cast gives access
        // to the status.
        const BrivaneException* be = dynamic_cast<const BrivaneException*>(&e);
        ASSERT_NE(nullptr, be);
        EXPECT_EQ(6013, be->status().code());
        ErrorStatus caught;
        caught = be->status();
        EXPECT_STREQ(e.what(), caught.message());
    }
}

}  // namespace
