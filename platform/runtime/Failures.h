// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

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

namespace runtime {

// The text a person is shown for a failure's message: a full stop is appended
// when the message is not empty and its last character is above '.' (so
// nothing is added after a blank, a control character or punctuation up to
// and including '.').
std::string FailureDisplayText(std::string_view message);

// What a failure is, sorted by the program's one ladder of failure classes.
// `Ours` points into the failure object, which lives while an exception_ptr
// to it does.
struct FailureKind {
    // One of the program's own failures (EOutOfMemory included), else null.
    const Exception* Ours = nullptr;
    // A failed allocation: std::bad_alloc or EOutOfMemory.
    bool OutOfMemory = false;
    // What a standard failure that is not ours says, else null.
    const char* What = nullptr;
};
FailureKind SortFailure(const std::exception_ptr& failure) noexcept;

} // namespace runtime
