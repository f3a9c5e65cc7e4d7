/*
 * Turns numeric error codes into readable messages through one process-wide table that maps each
 * code to a kind and a text. The constructors that take a code or nothing make sure the table is
 * filled before any lookup, and the lookups then find entries in it by code. A status carries a
 * formatted text of its own only when its code takes an argument and one was given; otherwise the
 * text is fetched from the table on demand. The exception wraps a status and reports the same
 * message.
 */
#include "errorstatus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct CodeEntry {
    int kind;
    const char* text;
    bool takesArgument;  // the text holds exactly one "%s"
};

// A function-local static is built on the first call, so a status constructed while other globals
// are still being initialized already finds a usable table.
std::map<int, CodeEntry>& codeTable() {
    static std::map<int, CodeEntry> table;
    return table;
}

// Filled on the first construction of any status and never changed afterwards.
void fillCodeTable() {
    std::map<int, CodeEntry>& t = codeTable();
    // A non-empty table means an earlier status has filled it, so later constructions cost only
    // this test.
    if (!t.empty()) return;
    // The text is the bare placeholder, so the argument becomes the whole message: code 1 with
    // "abc" reads "abc".
    t[1] = {2, "%s", true};
    t[2006] = {1, "The supplied index is out of bounds.", false};
    t[2008] = {0, "Parameter '%s' must be one of the accepted values.", true};
    t[2009] = {0, "Field '%s' must exists.", true};
    t[2010] = {0, "Field '%s' must be one of the accepted values.", true};
    t[2024] = {0, "An object cannot be added as a child of itself.", false};
    t[2025] = {0, "The supplied Sprite must be a child of the caller.", false};
    t[2100] = {0, "Start and end frames must be greater than or equal to 1.", false};
    t[2101] = {0, "End frame/time must be greater than or equal to start frame/time.", false};
    t[2102] = {0, "Timeline array doesn't contain any elements.", false};
    t[2103] = {0, "Timeline element is not a table.", false};
    t[2104] = {0, "Start and end time must be greater than or equal to 0.", false};
    t[2150] = {0,
               "An object cannot be added as a child to one of it's children (or children's "
               "children, etc.).",
               false};
    t[5001] = {2, "Body is already destroyed.", false};
    t[5002] = {2, "Fixture is already destroyed.", false};
    t[5003] = {2, "Joint is already destroyed.", false};
    t[5004] = {2, "World is locked.", false};
    t[6000] = {2, "%s: No such file or directory.", true};
    t[6001] = {2, "%s: File is not a PNG file.", true};
    t[6002] = {2, "%s: Error while reading PNG file.", true};
    t[6003] = {2, "%s: PNG color format is not supported. The PNG file should be 24 or 32 bit.",
               true};
    t[6004] = {2, "%s: Sound format is not recognized.", true};
    t[6005] = {2, "%s: Image format is not supported.", true};
    t[6006] = {2, "%s: File is not a PVR file.", true};
    t[6007] = {2, "%s: PVR pixel type is not supported.", true};
    t[6008] = {2, "%s: File does not contain texture region information.", true};
    t[6009] = {2, "%s: Sound format is not supported.", true};
    t[6010] = {2, "%s: Error while reading JPG file.", true};
    t[6011] = {2, "%s: JPG color format is not supported.", true};
    t[6012] = {2, "%s: Error while reading font file.", true};
    t[6013] = {2, "%s: Error while reading image file.", true};
    t[6014] = {2, "%s: Image color format is not supported.", true};
    t[6015] = {2, "%s: File is not a FNT file.", true};
    t[6016] = {2, "%s: Error while reading FNT file.", true};
    t[6017] = {0, "Invalid font size.", false};
    t[7000] = {2, "URL cannot be parsed.", false};
}

// The returned pointer refers to a map node and stays valid because entries are neither erased nor
// replaced after filling.
const CodeEntry* findCode(int code) {
    const std::map<int, CodeEntry>& t = codeTable();
    std::map<int, CodeEntry>::const_iterator it = t.find(code);
    return it == t.end() ? nullptr : &it->second;
}

char* copyText(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* r = new char[n + 1];
    std::memcpy(r, s, n + 1);
    return r;
}

}  // namespace

ErrorStatus::ErrorStatus() : code_(0), message_(nullptr) { fillCodeTable(); }

ErrorStatus::ErrorStatus(int code) : code_(code), message_(nullptr) { fillCodeTable(); }

ErrorStatus::ErrorStatus(int code, const char* argument) : code_(code), message_(nullptr) {
    fillCodeTable();
    const CodeEntry* e = findCode(code);
    // Leaving message_ null here makes message() fall back to the table's text.
    if (!e || !e->takesArgument || !argument) return;
    // The table's own text is the format; the caller's text only fills its one "%s".
    char buffer[MAX_MESSAGE_LENGTH + 1];
    // snprintf cuts at the buffer size and still terminates, so a long path yields 1023 characters
    // plus the terminator.
    int n = std::snprintf(buffer, sizeof(buffer), e->text, argument);
    if (n < 0) buffer[0] = '\0';
    message_ = copyText(buffer);
}

// No table fill is needed here: the source status was itself constructed, which filled it.
ErrorStatus::ErrorStatus(const ErrorStatus& other)
    : code_(other.code_), message_(copyText(other.message_)) {}

ErrorStatus& ErrorStatus::operator=(const ErrorStatus& other) {
    // The copy is made before anything changes, so self-assignment works and a failed allocation
    // leaves this object as it was. The old message is freed when the local copy goes out of
    // scope.
    ErrorStatus copy(other);
    swap(copy);
    return *this;
}

ErrorStatus::~ErrorStatus() { delete[] message_; }

void ErrorStatus::swap(ErrorStatus& other) noexcept {
    std::swap(code_, other.code_);
    std::swap(message_, other.message_);
}

const char* ErrorStatus::message() const {
    if (message_) return message_;
    // A code that takes an argument but was given none returns its text with the "%s" still in it.
    const CodeEntry* e = findCode(code_);
    return e ? e->text : "";
}

int ErrorStatus::kind() const {
    const CodeEntry* e = findCode(code_);
    // An unknown code and code 0 give the same result as BAD_ARGUMENT, so test failed() before
    // relying on the kind.
    return e ? e->kind : 0;
}

BrivaneException::~BrivaneException() {}

const char* BrivaneException::what() const noexcept { return status_.message(); }
