// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

// Decides from the argument list alone whether the program runs, shows its help or version, or
// refuses the command line. Arguments are walked from left to right and the first one that settles
// the matter ends the walk, so --help behind an unknown option is not reached. Options meant for
// Qt are matched against the name tables and stepped over. The argument array is only read, so the
// same array can go to Qt's application object afterwards.
const char* const kUsage =
    "Usage: multiples [QT-OPTION...]\n"
    "       multiples -h | --help | -V | --version\n"
    "Opens the window that lists every positive multiple of three between two\n"
    "whole numbers. It needs a graphical display (X11, or Wayland).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "Qt's own options are accepted, among them -platform NAME (xcb, wayland),\n"
    "-display NAME (an X display), -style NAME and -reverse.\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 when no display could be\n"
    "opened or the window could not be created, 2 on wrong usage.\n";

namespace {

// The options Qt's application object reads and removes, written with one
// dash (Qt takes two as well). The first group takes a value as the next
// argument; the second one also after "=" (-style=fusion).
constexpr std::array kQtOptionsWithValue = {
    std::string_view("platform"),
    std::string_view("platformpluginpath"),
    std::string_view("platformtheme"),
    std::string_view("plugin"),
    std::string_view("qwindowgeometry"),
    std::string_view("qwindowicon"),
    std::string_view("qwindowtitle"),
    std::string_view("session"),
    std::string_view("style"),
    std::string_view("stylesheet"),
    std::string_view("display"),
    std::string_view("geometry"),
    std::string_view("title"),
    std::string_view("icon"),
    std::string_view("name"),
    std::string_view("visual"),
    std::string_view("ncols"),
    std::string_view("cmap"),
};
// style and stylesheet stand in both tables and so pass in either form. qmljsdebugger stands only
// here, so without "=" it ends as an unknown option.
constexpr std::array kQtOptionsWithAttachedValue = {
    std::string_view("style"),
    std::string_view("stylesheet"),
    std::string_view("qmljsdebugger"),
};
constexpr std::array kQtFlags = {
    std::string_view("reverse"), std::string_view("widgetcount"), std::string_view("testability"),
    std::string_view("nograb"),  std::string_view("dograb"),      std::string_view("sync"),
};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h")
            return {CommandLine::Action::Help, {}};
        if (argument == "--version" || argument == "-V")
            return {CommandLine::Action::Version, {}};
        if (argument.size() < 2 || argument[0] != '-')
            return {CommandLine::Action::UsageError, "unexpected argument '" + std::string(argument) + "'"};
        // A bare "--" gives an empty name, which no table holds, so it is refused as an unknown
        // option.
        std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        // Without "=" equals is npos and the whole name is kept; "-style=fusion" becomes "style".
        name = name.substr(0, equals);
        if (valueAttached && OneOf(kQtOptionsWithAttachedValue, name))
            continue;
        if (OneOf(kQtOptionsWithValue, name) && !valueAttached) {
            // The value is skipped unread, so in "-title -h" the "-h" is the title and no request
            // for help.
            if (++i >= argc)
                return {CommandLine::Action::UsageError, "option '" + std::string(argument) + "' needs a value"};
            continue;
        }
        if (OneOf(kQtFlags, name) && !valueAttached)
            continue;
        // Also reached by a known name in the wrong form, such as "-platform=xcb" or "-reverse=1".
        return {CommandLine::Action::UsageError, "unknown option '" + std::string(argument) + "'"};
    }
    return {};
}
