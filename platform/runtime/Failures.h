#pragma once
// Failure classes of the run-time layer. Every failure the program raises is
// an Exception carrying a message text; the failure display shows that text.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The name of the most derived failure class, for reports that name it.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

// A text could not be converted to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// An index or a length lies outside what a sequence can hold.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
    const char* ClassName() const noexcept override { return "ERangeError"; }
};

// Memory for a sequence or a text could not be obtained.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
    const char* ClassName() const noexcept override { return "EOutOfMemory"; }
};

// The text a person is shown for a failure's message: a full stop is appended
// when the message is not empty and its last character is above '.' (so
// nothing is added after a blank, a control character or punctuation up to
// and including '.').
std::string FailureDisplayText(std::string_view message);

// What the error box shows for a failure's message. A message of at most
// kFailureExcerptLimit code points is shown whole, as FailureDisplayText
// makes it. A longer one (a whole answer pasted into a bound ends up in the
// message, up to 1.93 GB) is shown by its first and last kFailureExcerptKeep
// code points with " … " between, the tail with the final full stop the
// whole message would get. Only the two ends are read, so the cost does not
// grow with the message. Cuts fall between code points of UTF-8; a byte that
// cannot be part of a code point counts as one.
inline constexpr std::size_t kFailureExcerptLimit = 400;
inline constexpr std::size_t kFailureExcerptKeep = 150;
std::string FailureDisplayExcerpt(std::string_view message);
