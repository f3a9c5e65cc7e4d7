#pragma once
// The one value type through which engine operations report failure, and the
// exception that file loaders throw carrying it.
#include <exception>
#include <string>

// A code from the process-wide table (0 = no error) and, for codes whose text
// takes an argument, the message formatted from that text and the argument.
// The argument is always inserted as text: it is never read as a format.
class ErrorStatus {
public:
    // Kinds of the table's codes; nothing in the engine decides on them.
    enum Kind { BAD_ARGUMENT = 0, OUT_OF_RANGE = 1, ENGINE_FAILURE = 2 };

    // Longest kept message: formatted text beyond this many characters is cut.
    static const int MAX_MESSAGE_LENGTH = 1023;

    ErrorStatus();                                // code 0, no message
    explicit ErrorStatus(int code);               // that code, no message
    // When the code's text takes an argument, the message is that text with
    // `argument` in place of its "%s"; otherwise the argument is ignored.
    // A null argument is the same as no argument.
    ErrorStatus(int code, const char* argument);

    ErrorStatus(const ErrorStatus& other);
    ErrorStatus& operator=(const ErrorStatus& other);  // copy, then swap
    ~ErrorStatus();
    void swap(ErrorStatus& other) noexcept;

    int code() const { return code_; }
    bool failed() const { return code_ != 0; }
    // The formatted message if there is one, else the code's fixed text; ""
    // for a code that is not in the table (0 included). Never null.
    const char* message() const;
    // The code's kind from the table; 0 for a code that is not in it.
    int kind() const;
    bool hasFormattedMessage() const { return message_ != nullptr; }

private:
    int code_;
    char* message_;  // owned; null when there is no formatted message
};

class BrivaneException : public std::exception {
public:
    explicit BrivaneException(const ErrorStatus& status) : status_(status) {}
    ~BrivaneException() override;
    const char* what() const noexcept override;
    const ErrorStatus& status() const { return status_; }

private:
    ErrorStatus status_;
};
