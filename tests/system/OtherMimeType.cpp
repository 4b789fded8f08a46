// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Preloaded into a reader such as wl-paste: every receive request it makes
// on a clipboard or primary selection offer asks for the type in
// $OTHER_MIME_TYPE instead of the one it chose from those offered, as a
// client that does not look at the offered types does. An owner that sends
// its text whatever type is asked writes it to this reader; one that checks
// closes the pipe at once, and the reader gets no byte.
//
// libwayland's requests all go through wl_proxy_marshal_flags, whose
// arguments follow the request's signature: they are read by it and handed
// on as an array.

#include <wayland-client-core.h>
#include <wayland-util.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// More than any request has (libwayland's own limit is 20).
constexpr int kMostArguments = 20;

// A proxy starts with its object, which starts with its interface.
const wl_interface* InterfaceOf(wl_proxy* proxy)
{
    return *reinterpret_cast<const wl_interface* const*>(proxy);
}

bool IsReceive(const wl_interface* interface, std::uint32_t opcode)
{
    const char* name = interface->name;
    return (std::strcmp(name, "wl_data_offer") == 0 && opcode == 1) ||
           (std::strcmp(name, "zwp_primary_selection_offer_v1") == 0 && opcode == 0);
}

} // namespace

extern "C" wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, std::uint32_t opcode, const wl_interface* interface,
                                            std::uint32_t version, std::uint32_t flags, ...)
{
    const wl_interface* own = InterfaceOf(proxy);
    const char* signature = own->methods[opcode].signature;
    wl_argument args[kMostArguments] = {};
    std::va_list list;
    va_start(list, flags);
    int count = 0;
    for (const char* c = signature; *c != '\0' && count < kMostArguments; ++c) {
        switch (*c) {
        case 'i':
            args[count++].i = va_arg(list, std::int32_t);
            break;
        case 'u':
            args[count++].u = va_arg(list, std::uint32_t);
            break;
        case 'f':
            args[count++].f = va_arg(list, wl_fixed_t);
            break;
        case 's':
            args[count++].s = va_arg(list, const char*);
            break;
        case 'o':
        case 'n':
            args[count++].o = va_arg(list, wl_object*);
            break;
        case 'a':
            args[count++].a = va_arg(list, wl_array*);
            break;
        case 'h':
            args[count++].h = va_arg(list, std::int32_t);
            break;
        default:
            break; // '?' and the version digits
        }
    }
    va_end(list);
    const char* other = std::getenv("OTHER_MIME_TYPE");
    if (other != nullptr && IsReceive(own, opcode))
        args[0].s = other;
    return wl_proxy_marshal_array_flags(proxy, opcode, interface, version, flags, args);
}
