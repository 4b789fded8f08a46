// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditBenchSearch.h"

#include "search/MultiplesText.h"
#include "search/Search.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace editbench {

namespace {

// A click on Button1 with the bounds 1 and `upper`, until Edit3 has painted.
double TimedClick(TForm1& form, PaintCounter& paints)
{
    const int before = paints.Count;
    const Clock::time_point start = Clock::now();
    // mouseClick returns once press and release have been delivered, and repaint() paints at once
    // where update() would only queue a paint, so both fall inside the measured time.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.Edit3->repaint();
    const double ms = MillisecondsSince(start);
    if (paints.Count == before)
        std::fprintf(stderr, "multiples-edit-bench: Edit3 did not paint after the click\n");
    // Handles what the click left in the event queue after the clock was read, so that it counts
    // neither for this click nor for the next.
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

// Reports through the keys "bytes", "warm" and "cold", which RunClick looks up. The same form
// serves all the clicks, and reps counts the warm and the cold ones separately.
int ChildClick(std::int64_t upper, int reps, bool cold, double coldSleep)
{
    auto form = std::make_unique<TForm1>();
    ShowAndActivate(form.get());
    form->Edit1->SetContent(text::EditText("1"));
    form->Edit2->SetContent(text::EditText(std::to_string(upper)));
    PaintCounter paints(form->Edit3);
    // Worked out from the bounds and not read from the field, so that the parent can tell a wrong
    // answer from a right one.
    const std::uint64_t expected = search::MultiplesOfThreeTextLength(1, upper);

    // The first click of the process is neither warm nor cold: untimed.
    TimedClick(*form, paints);
    const std::uint64_t held = HeldBytes(*form->Edit3);
    Emit("bytes " + std::to_string(held) + " " + std::to_string(expected));

    std::vector<double> warm;
    // Without the max, a negative reps would turn into a huge unsigned size and reserve would
    // throw.
    warm.reserve(static_cast<std::size_t>(std::max(reps, 0)));
    for (int i = 0; i < reps; ++i)
        warm.push_back(TimedClick(*form, paints));
    Emit("warm" + Join(warm));

    if (cold) {
        std::vector<double> coldTimes;
        for (int i = 0; i < reps; ++i) {
            // Empties both the field and the sequence in RangeValues, then handles pending events
            // before the idle time starts. None of this is timed, as TimedClick starts its own
            // clock.
            form->Edit3->SetContent(text::EditText(std::string()));
            RangeValues.SetLength(0);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::duration<double>(coldSleep));
            coldTimes.push_back(TimedClick(*form, paints));
        }
        Emit("cold" + Join(coldTimes));
    }
    return 0;
}

// One search through the window in this fresh process; its peak resident size.
int ChildPeak(std::int64_t upper)
{
    auto form = std::make_unique<TForm1>();
    ShowAndActivate(form.get());
    form->Edit1->SetContent(text::EditText("1"));
    form->Edit2->SetContent(text::EditText(std::to_string(upper)));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->Edit3->repaint();
    QCoreApplication::processEvents();
    Emit("bytes " + std::to_string(HeldBytes(*form->Edit3)));
    // VmHWM is a high-water mark that does not fall when memory is freed, so reading it after the
    // search still gives the peak. An unreadable value is sent as 0, which RunPeak takes as
    // missing.
    Emit("vmhwm " + std::to_string(StatusBytes("self", "VmHWM").value_or(0)));
    return 0;
}

// The whole answer of 1..upper put into Edit1 as a paste leaves it (the
// field's own bytes), 10 in Edit2, then a click on Button1: the time until
// the error box is shown and painted, and the process's peak before the
// click and with the box up. The box is closed from a timer running in its
// own event loop.
int ChildRejected(std::int64_t upper)
{
    auto form = std::make_unique<TForm1>();
    ShowAndActivate(form.get());
    form->Edit1->SetContent(text::EditText(search::MultiplesOfThreeText(1, upper)));
    form->Edit2->SetContent(text::EditText("10"));
    QCoreApplication::processEvents();
    Emit("field " + std::to_string(HeldBytes(*form->Edit1)));
    // Read after the long text has been built and put into the field, so the cost of the set-up is
    // already in this figure and a later rise comes from the click.
    Emit("before " + std::to_string(StatusBytes("self", "VmHWM").value_or(0)));

    Clock::time_point start;
    // -1 stands for "no box seen yet"; it is also what the parent receives if none appears.
    double shown = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer may fire before the box exists, before it is visible, or again after it has
        // been dealt with. The last test keeps the result lines from being sent twice.
        if (box == nullptr || !box->isVisible() || shown >= 0)
            return;
        // Painting comes before the clock is read, so the time covers it; the memory reading and
        // the output below come after and stay out of it.
        box->repaint();
        shown = MillisecondsSince(start);
        Emit("after " + std::to_string(StatusBytes("self", "VmHWM").value_or(0)));
        const QString text = box->text();
        Emit("box " + std::to_string(text.size()) + " " + (text.contains(QStringLiteral(" \u2026 ")) ? "1" : "0"));
        // Closing the box ends its event loop, which lets the mouseClick below return.
        box->done(QMessageBox::Ok);
    });
    // The timer has to run before the click, because mouseClick does not return while the box is
    // open.
    poll.start();
    start = Clock::now();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // Longer than the time in shown by the work of the timer's handler after the paint and by the
    // closing of the box.
    const double closed = MillisecondsSince(start);
    poll.stop();
    Emit("shown " + std::to_string(shown) + " " + std::to_string(closed));
    return 0;
}

void RunClick(const Options& options)
{
    std::printf("== Click on Button1 (a = 1, b = %lld) until Edit3's repaint() has returned, ms\n",
                static_cast<long long>(options.upper));
    // Brings the heading out before the child runs, which can take minutes.
    std::fflush(stdout);
    // The idle time before the cold clicks is added to the limit so that it does not use up the
    // time for measuring: with the defaults, 150 + 6 * 3 = 168 seconds.
    const double timeout = options.timeout + (options.cold ? options.coldSleep * options.clickReps : 0.0);
    // After the name, the values stand in the order of ChildClick's parameters.
    const ChildResult r = RunMeasurement({"click", std::to_string(options.upper), std::to_string(options.clickReps),
                                          options.cold ? "1" : "0", std::to_string(options.coldSleep)},
                                         timeout, options.memoryLimit);
    Progress("click", r);
    std::printf("%-44s %10s %10s %10s\n", "", "best", "median", "worst");
    // Prints best, median and worst of one result line. A key the child did not send, for instance
    // because it was stopped early, gives a dash instead of figures.
    auto row = [&](const char* key, const std::string& label) {
        const auto found = r.Lines.find(key);
        if (found == r.Lines.end()) {
            std::printf("%-44s %10s\n", label.c_str(), "-");
            return;
        }
        const std::vector<double> v = Numbers(found->second.front());
        if (v.empty())
            return;
        std::printf("%-44s %10s %10s %10s\n", label.c_str(), Ms(*std::min_element(v.begin(), v.end())).c_str(),
                    Ms(Median(v)).c_str(), Ms(*std::max_element(v.begin(), v.end())).c_str());
    };
    row("warm", "warm (straight after the previous click)");
    if (options.cold) {
        char label[64];
        std::snprintf(label, sizeof label, "cold (memory released, %.0f s idle)", options.coldSleep);
        row("cold", label);
    }
    if (const auto found = r.Lines.find("bytes"); found != r.Lines.end()) {
        const std::vector<double> v = Numbers(found->second.front());
        // Needs both the held and the expected length. They are compared as doubles, which is
        // exact for byte counts of this size.
        if (v.size() == 2)
            std::printf("Edit3 holds %.0f bytes%s\n", v[0],
                        v[0] == v[1] ? ", the whole answer" : ", NOT the answer's length");
    }
    // Comes after the rows, so figures that arrived before a failure are still shown.
    if (!r.Failure.empty())
        std::printf("(the measurement %s)\n", r.Failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void RunPeak(const Options& options)
{
    const std::uint64_t text = search::MultiplesOfThreeTextLength(1, options.upper);
    // Rounds up to whole pages: b = 10 needs 40 bytes and gives 4096, and b = 536870911 needs
    // 2147483644 and gives 2147483648. The cast comes first so that the product is formed in 64
    // bits.
    const std::uint64_t sequence = (4 * static_cast<std::uint64_t>(options.upper) + kPage - 1) / kPage * kPage;
    const std::uint64_t bound = sequence + 300 * kMiB;
    std::printf("== Peak memory of one search 1..%lld through the window, fresh process\n",
                static_cast<long long>(options.upper));
    std::fflush(stdout);
    const ChildResult r = RunMeasurement({"peak", std::to_string(options.upper)}, options.timeout, options.memoryLimit);
    Progress("peak", r);
    std::uint64_t vmhwm = 0;
    if (const auto found = r.Lines.find("vmhwm"); found != r.Lines.end())
        vmhwm = static_cast<std::uint64_t>(std::strtoull(found->second.front().c_str(), nullptr, 10));
    // A child stopped early has not sent its own figure, so the last reading taken before the stop
    // stands in for it, as a lower limit of the peak.
    if (vmhwm == 0)
        vmhwm = r.PeakAtStop;
    std::printf("%-44s %14s %12s\n", "", "bytes", "");
    if (const auto found = r.Lines.find("bytes"); found != r.Lines.end())
        std::printf("%-44s %14s\n", "Edit3 holds", found->second.front().c_str());
    std::printf("%-44s %14llu %12s%s\n", "VmHWM", static_cast<unsigned long long>(vmhwm), Mib(vmhwm).c_str(),
                r.Failure.empty() ? "" : "  (at the stop: at least this)");
    std::printf("%-44s %14llu %12s\n", "ru_maxrss (wait4)", static_cast<unsigned long long>(r.MaxRss),
                Mib(r.MaxRss).c_str());
    std::printf("%-44s %14llu %12s\n", "bound: sequence + 300 MiB", static_cast<unsigned long long>(bound),
                Mib(bound).c_str());
    std::printf("%-44s %14llu %12s\n", "  sequence (4 bytes a number, whole pages)",
                static_cast<unsigned long long>(sequence), Mib(sequence).c_str());
    std::printf("%-44s %14llu %12s\n", "  text (generated, not held)", static_cast<unsigned long long>(text),
                Mib(text).c_str());
    // Takes the larger of the two readings; if both are 0 there is nothing to compare and the line
    // is left out.
    const std::uint64_t peak = std::max(vmhwm, r.MaxRss);
    if (peak > 0) {
        // Converted to double before subtracting, because a peak below the bound would wrap around
        // in unsigned arithmetic. The bound is the sequence plus 300 MiB, so adding 300 gives the
        // distance to the sequence: -250.0 becomes +50.0.
        const double diff = (static_cast<double>(peak) - static_cast<double>(bound)) / static_cast<double>(kMiB);
        std::printf("peak - bound: %+.1f MiB; peak - sequence: %+.1f MiB\n", diff, diff + 300.0);
    }
    if (!r.Failure.empty())
        std::printf("(the measurement %s)\n", r.Failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void RunRejected(const Options& options)
{
    const std::uint64_t text = search::MultiplesOfThreeTextLength(1, options.upper);
    std::printf(
        "== The answer of 1..%lld (%llu bytes) pasted into Edit1, Edit2 = 10, a click on Button1 until"
        " the error box has painted; fresh process\n",
        static_cast<long long>(options.upper), static_cast<unsigned long long>(text));
    std::fflush(stdout);
    const ChildResult r =
        RunMeasurement({"rejected", std::to_string(options.upper)}, options.timeout, options.memoryLimit);
    Progress("rejected", r);
    // A missing line becomes an empty vector, which is why each use below tests for empty before
    // indexing.
    const auto first = [&](const char* key) {
        const auto found = r.Lines.find(key);
        return found == r.Lines.end() ? std::vector<double>{} : Numbers(found->second.front());
    };
    const std::vector<double> field = first("field");
    const std::vector<double> before = first("before");
    const std::vector<double> after = first("after");
    const std::vector<double> shown = first("shown");
    const std::vector<double> box = first("box");
    if (!shown.empty())
        std::printf("click to box painted %s ms (box closed, click returned: %s ms)\n", Ms(shown[0]).c_str(),
                    shown.size() > 1 ? Ms(shown[1]).c_str() : "?");
    if (!box.empty())
        std::printf("box text %.0f UTF-16 units%s\n", box[0],
                    box.size() > 1 && box[1] > 0 ? ", an excerpt (\" \u2026 \" between its ends)" : "");
    // Without a "field" line this is 0, and the rows below then show their differences against 0.
    const double fieldBytes = field.empty() ? 0 : field[0];
    // The last column is the signed distance from the field's own size, so a row with one further
    // copy of the text shows about the text's size there.
    const auto row = [&](const char* name, double bytes) {
        std::printf("%-44s %14.0f %12s  field %+.1f MiB\n", name, bytes, Mib(static_cast<std::uint64_t>(bytes)).c_str(),
                    (bytes - fieldBytes) / static_cast<double>(kMiB));
    };
    row("Edit1 holds", fieldBytes);
    if (!before.empty())
        row("VmHWM before the click", before[0]);
    if (!after.empty())
        row("VmHWM with the box up", after[0]);
    // Twice the field plus 64 MiB: for a field of 1931489636 bytes that is 3862979272 + 67108864 =
    // 3930088136 bytes. It is printed for comparison and not enforced here.
    row("bound: field + 1 copy + 64 MiB", 2 * fieldBytes + 64.0 * static_cast<double>(kMiB));
    if (!r.Failure.empty())
        std::printf("(the measurement %s)\n", r.Failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace editbench
