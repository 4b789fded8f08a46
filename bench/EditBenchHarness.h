// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What every measurement of multiples-edit-bench shares: the child process
// each one runs in and the "R key values..." lines it reports with, the
// memory figures of /proc, the widget helpers of the children, and the
// formatting of the parent's tables.

#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace editbench {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kFullRange = 536870911;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kPage = 4096;

double MillisecondsSince(Clock::time_point start);

// Bytes the edit holds.
template <class Edit>
std::uint64_t HeldBytes(const Edit& edit)
{
    return static_cast<std::uint64_t>(edit.Content().Size());
}

// "VmHWM" or another "kB" line of /proc/PID/status, in bytes.
std::optional<std::uint64_t> StatusBytes(const std::string& pid, const std::string& key);
std::optional<std::uint64_t> MemAvailable();
std::string Mib(std::uint64_t bytes);

// ---------------------------------------------------------------------------
// In a child: the widgets, and the result lines on standard output.

// Counts the paint events a widget receives, to check that a timed repaint
// really painted.
class PaintCounter final : public QObject {
    Q_OBJECT

public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return QObject::eventFilter(watched, event);
    }
};

// Shows the window and waits until it is active.
void ShowAndActivate(QWidget* window);

// Writes "R line" to standard output at once.
void Emit(const std::string& line);
// The values, each after a blank.
std::string Join(const std::vector<double>& values);

// ---------------------------------------------------------------------------
// The parent: starts the children, collects their lines, prints the tables.

struct ChildResult {
    std::map<std::string, std::vector<std::string>> Lines; // "R key rest" by key, in order
    std::string Failure;                                   // empty when the child ended with 0
    std::uint64_t MaxRss = 0;                              // from wait4, bytes
    std::uint64_t PeakAtStop = 0;                          // VmHWM read just before a stop
    double Seconds = 0;
};

// Runs this program again with `--child args`, collects its result lines and
// stops it after `timeout` seconds or when it holds more than `memoryLimit`
// bytes: on a shared machine a field that blows up should end its own
// measurement, not set the kernel's out-of-memory killer on whatever else
// runs here.
ChildResult RunMeasurement(const std::vector<std::string>& args, double timeout, std::uint64_t memoryLimit);

// The numbers of a result line's values.
std::vector<double> Numbers(const std::string& text);
double Median(std::vector<double> values);
// Milliseconds with three figures or more.
std::string Ms(double ms);
// A text size as the tables show it: 10, 10^4, 1.9x10^9.
std::string SizeLabel(std::uint64_t size);
// One line on standard error when a measurement has ended.
void Progress(const std::string& what, const ChildResult& r);

} // namespace editbench
