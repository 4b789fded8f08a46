// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Failures.h"

#include <new>

namespace runtime {

std::string FailureDisplayText(std::string_view message)
{
    // Reserved at once: appending the full stop to a text of exact capacity
    // would copy a long message a second time.
    std::string text;
    text.reserve(message.size() + 1);
    text.append(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

FailureKind SortFailure(const std::exception_ptr& failure) noexcept
{
    if (failure == nullptr)
        return {};
    // Rethrowing takes the runtime's reserve for exceptions when memory is
    // gone: this works with none left.
    try {
        std::rethrow_exception(failure);
    } catch (const EOutOfMemory& e) {
        return {&e, true, nullptr};
    } catch (const Exception& e) {
        return {&e, false, nullptr};
    } catch (const std::bad_alloc&) {
        return {nullptr, true, nullptr};
    } catch (const std::exception& e) {
        return {nullptr, false, e.what()};
    } catch (...) {
        return {};
    }
}

} // namespace runtime
