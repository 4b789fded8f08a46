// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-edit-bench: how quickly the window's result field answers, driven
// headless through the real widgets. It prints figures and never judges them.
//
//  - Click to answer painted: a mouse click on Button1 of a shown Form1 with
//    the bounds 1 and b (default 536870911, the whole range), timed until
//    Edit3's repaint() has returned, i.e. until its paint event has run.
//    Warm: clicks straight after each other. Cold: Edit3 emptied and the
//    search's sequence released, then some seconds idle (this VM hands freed
//    memory back to its host after about 2 s), then the click.
//  - Peak memory of one whole-range search through the window, in a fresh
//    process, against the memory the answer needs.
//  - Per-action latency in the result field at texts of the answer's kind
//    ("3; 6; 9; ...", cut to the size; stored, or generated as the search
//    leaves it) and at texts of one long token of Cyrillic, of emoji, of
//    ASCII letters, and of bytes that are no UTF-8: End, Home, Left, Right,
//    Shift+End, typing a character at the end, Ctrl+A, Ctrl+Right and
//    Ctrl+Left, a caret move with the calls a screen reader makes on it, and
//    a bare repaint, each timed from the key event sent to the focused edit
//    until a synchronous repaint has returned. The same for a plain
//    QLineEdit at a few sizes, side by side.
//
// Every measurement runs in a child process of its own (this program started
// again with an internal flag): each starts on fresh memory, a peak belongs to
// its one measurement, and one that hangs or runs out of memory is stopped
// after a timeout and reported while the others go on. Children write their
// results as lines "R key values..." on standard output.

#include "forms/Application.h"
#include "search/MultiplesText.h"
#include "search/Search.h"
#include "window/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kFullRange = 536870911;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kPage = 4096;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------
// Options

struct Options {
    std::vector<std::uint64_t> sizes{10,        1000,        100000,     1000000,
                                     10000000,  100000000,   1000000000, 1900000000};
    std::vector<std::uint64_t> lineEditSizes{1000000, 10000000};
    std::vector<std::string> texts{"answer", "generated", "cyrillic", "emoji", "token", "invalid"};
    bool lineEdit = true;
    bool click = true;
    bool cold = true;
    bool peak = true;
    bool actions = true;
    bool rejected = true;
    double coldSleep = 6.0;
    int reps = 5;
    int lineEditReps = 3; // a plain QLineEdit takes seconds an action at 10^7
    int clickReps = 3;
    std::int64_t upper = kFullRange;
    double timeout = 150.0;
    std::uint64_t memoryLimit = 0; // bytes; 0: 80 % of MemAvailable at the start
};

[[noreturn]] void Usage(int code)
{
    std::fprintf(code == 0 ? stdout : stderr,
                 "usage: multiples-edit-bench [options]\n"
                 "  --sizes LIST            text sizes in bytes for the per-action figures, comma-separated,\n"
                 "                          e.g. 10,1e3,1e6,1.9e9 (default 10,1e3,1e5,1e6,1e7,1e8,1e9,1.9e9;\n"
                 "                          at most 1931489636, the whole range's answer)\n"
                 "  --qlineedit-sizes LIST  sizes for the plain QLineEdit (default 1e6,1e7)\n"
                 "  --texts LIST            texts for the result field, comma-separated, of answer (stored),\n"
                 "                          generated (the answer as the search leaves it), cyrillic, emoji,\n"
                 "                          token (ASCII letters) and invalid (no UTF-8); default all\n"
                 "  --no-qlineedit          no plain QLineEdit figures\n"
                 "  --b N                   upper bound for the click and the peak memory (default 536870911)\n"
                 "  --click-reps N          timed clicks warm and cold (default 3)\n"
                 "  --reps N                repetitions of each action in Edit3 (default 5)\n"
                 "  --qlineedit-reps N      the same for the plain QLineEdit (default 3)\n"
                 "  --cold-sleep S          seconds idle before each cold click (default 6)\n"
                 "  --no-cold               warm clicks only\n"
                 "  --no-click, --no-peak, --no-rejected, --no-actions\n"
                 "                          leave that measurement out\n"
                 "  --timeout S             stop a measurement's process after S seconds (default 150)\n"
                 "  --memory-limit MIB      stop a measurement's process when it holds more than this\n"
                 "                          (default 80 %% of MemAvailable at the start)\n"
                 "QT_QPA_PLATFORM defaults to offscreen and QT_FONT_DPI to 96.\n");
    std::exit(code);
}

std::uint64_t ParseSize(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0' || !(value >= 1.0) || value > 1931489636.0 ||
        value != std::floor(value)) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no text size from 1 to 1931489636\n", text.c_str());
        Usage(2);
    }
    return static_cast<std::uint64_t>(value);
}

std::vector<std::uint64_t> ParseSizes(const std::string& list)
{
    std::vector<std::uint64_t> sizes;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        sizes.push_back(ParseSize(item));
    if (sizes.empty())
        Usage(2);
    return sizes;
}

long ParseInteger(const char* text, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no whole number from %ld to %ld\n", text, low, high);
        Usage(2);
    }
    return value;
}

double ParseSeconds(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0.0) || value > 86400.0) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no number of seconds\n", text);
        Usage(2);
    }
    return value;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(2);
            return argv[++i];
        };
        if (arg == "--sizes")
            options.sizes = ParseSizes(value());
        else if (arg == "--qlineedit-sizes")
            options.lineEditSizes = ParseSizes(value());
        else if (arg == "--texts") {
            options.texts.clear();
            std::stringstream stream(value());
            for (std::string item; std::getline(stream, item, ',');) {
                if (item != "answer" && item != "generated" && item != "cyrillic" && item != "emoji" &&
                    item != "token" && item != "invalid")
                    Usage(2);
                options.texts.push_back(item);
            }
        }
        else if (arg == "--no-qlineedit")
            options.lineEdit = false;
        else if (arg == "--b")
            options.upper = ParseInteger(value(), 1, kFullRange);
        else if (arg == "--click-reps")
            options.clickReps = static_cast<int>(ParseInteger(value(), 1, 1000));
        else if (arg == "--reps")
            options.reps = static_cast<int>(ParseInteger(value(), 1, 100000));
        else if (arg == "--qlineedit-reps")
            options.lineEditReps = static_cast<int>(ParseInteger(value(), 1, 100000));
        else if (arg == "--cold-sleep")
            options.coldSleep = ParseSeconds(value());
        else if (arg == "--no-cold")
            options.cold = false;
        else if (arg == "--no-click")
            options.click = false;
        else if (arg == "--no-peak")
            options.peak = false;
        else if (arg == "--no-rejected")
            options.rejected = false;
        else if (arg == "--no-actions")
            options.actions = false;
        else if (arg == "--timeout")
            options.timeout = ParseSeconds(value());
        else if (arg == "--memory-limit")
            options.memoryLimit = static_cast<std::uint64_t>(ParseInteger(value(), 64, 1L << 30)) * kMiB;
        else if (arg == "-h" || arg == "--help")
            Usage(0);
        else
            Usage(2);
    }
    return options;
}

// ---------------------------------------------------------------------------
// Shared helpers

// Bytes the edit holds.
template <class Edit>
std::uint64_t HeldBytes(const Edit& edit)
{
    return static_cast<std::uint64_t>(edit.content().Size());
}

// "VmHWM" or another "kB" line of /proc/PID/status, in bytes.
std::optional<std::uint64_t> StatusBytes(const std::string& pid, const std::string& key)
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            std::uint64_t kib = 0;
            if (fields >> kib)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> MemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            std::istringstream fields(line.substr(13));
            std::uint64_t kib = 0;
            if (fields >> kib)
                return kib * 1024;
        }
    }
    return std::nullopt;
}

std::string Mib(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / static_cast<double>(kMiB));
    return text;
}

// The smallest upper bound whose answer from 1 holds at least `size` bytes.
std::int64_t LastBoundFor(std::uint64_t size)
{
    std::int64_t low = 1;
    std::int64_t high = kFullRange;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (MultiplesOfThreeTextLength(1, mid) >= size)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// A text of the answer's kind, exactly `size` bytes: the answer for 1..last
// with the smallest last long enough, cut to the size.
std::string AnswerLikeText(std::uint64_t size)
{
    std::string text = MultiplesOfThreeText(1, LastBoundFor(size));
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// `unit` repeated to exactly `size` bytes (the last copy cut).
std::string Repeated(std::string_view unit, std::uint64_t size)
{
    std::string text(unit);
    text.reserve(static_cast<std::size_t>(size) + unit.size());
    while (text.size() < size)
        text.append(text, 0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - text.size()));
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// The stored texts by name: one token of Cyrillic letters, of emoji, of
// ASCII letters (a word move crosses the whole of each), and bytes that are
// no part of any UTF-8 sequence.
std::string TextOfKind(const std::string& kind, std::uint64_t size)
{
    if (kind == "cyrillic")
        return Repeated("\xD0\xB6", size);
    if (kind == "emoji")
        return Repeated("\xF0\x9F\x98\x80", size);
    if (kind == "token")
        return Repeated("a", size);
    if (kind == "invalid")
        return Repeated("\x80\xFF", size);
    return AnswerLikeText(size);
}

// The answer's generator, cut to `size` bytes.
class CutAnswer final : public GeneratedText {
public:
    explicit CutAnswer(std::uint64_t size)
        : size_(size), answer_(std::make_unique<MultiplesOfThreeGenerator>(1, LastBoundFor(size)))
    {
    }
    std::uint64_t Size() const noexcept override { return size_; }
    bool Ascii() const noexcept override { return true; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        answer_->Write(from, length, out);
    }

private:
    std::uint64_t size_;
    std::unique_ptr<MultiplesOfThreeGenerator> answer_;
};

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

void ShowAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        std::fprintf(stderr, "multiples-edit-bench: the window did not become active\n");
}

void Emit(const std::string& line)
{
    std::fputs(("R " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Join(const std::vector<double>& values)
{
    std::ostringstream out;
    out.precision(6);
    for (double v : values)
        out << ' ' << v;
    return out.str();
}

// ---------------------------------------------------------------------------
// Children: each runs one measurement inside the application object.

// A click on Button1 with the bounds 1 and `upper`, until Edit3 has painted.
double TimedClick(TForm1& form, PaintCounter& paints)
{
    const int before = paints.Count;
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.Edit3->repaint();
    const double ms = MillisecondsSince(start);
    if (paints.Count == before)
        std::fprintf(stderr, "multiples-edit-bench: Edit3 did not paint after the click\n");
    QCoreApplication::processEvents();
    return ms;
}

int ChildClick(std::int64_t upper, int reps, bool cold, double coldSleep)
{
    auto form = std::make_unique<TForm1>();
    ShowAndActivate(form.get());
    form->Edit1->setContent(EditText("1"));
    form->Edit2->setContent(EditText(std::to_string(upper)));
    PaintCounter paints(form->Edit3);
    const std::uint64_t expected = MultiplesOfThreeTextLength(1, upper);

    // The first click of the process is neither warm nor cold: untimed.
    TimedClick(*form, paints);
    const std::uint64_t held = HeldBytes(*form->Edit3);
    Emit("bytes " + std::to_string(held) + " " + std::to_string(expected));

    std::vector<double> warm;
    for (int i = 0; i < reps; ++i)
        warm.push_back(TimedClick(*form, paints));
    Emit("warm" + Join(warm));

    if (cold) {
        std::vector<double> coldTimes;
        for (int i = 0; i < reps; ++i) {
            form->Edit3->setContent(EditText(std::string()));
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
    form->Edit1->setContent(EditText("1"));
    form->Edit2->setContent(EditText(std::to_string(upper)));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->Edit3->repaint();
    QCoreApplication::processEvents();
    Emit("bytes " + std::to_string(HeldBytes(*form->Edit3)));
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
    form->Edit1->setContent(EditText(MultiplesOfThreeText(1, upper)));
    form->Edit2->setContent(EditText("10"));
    QCoreApplication::processEvents();
    Emit("field " + std::to_string(HeldBytes(*form->Edit1)));
    Emit("before " + std::to_string(StatusBytes("self", "VmHWM").value_or(0)));

    Clock::time_point start;
    double shown = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || shown >= 0)
            return;
        box->repaint();
        shown = MillisecondsSince(start);
        Emit("after " + std::to_string(StatusBytes("self", "VmHWM").value_or(0)));
        const QString text = box->text();
        Emit("box " + std::to_string(text.size()) + " " + (text.contains(QStringLiteral(" \u2026 ")) ? "1" : "0"));
        box->done(QMessageBox::Ok);
    });
    poll.start();
    start = Clock::now();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const double closed = MillisecondsSince(start);
    poll.stop();
    Emit("shown " + std::to_string(shown) + " " + std::to_string(closed));
    return 0;
}

struct Action {
    const char* Name;
    std::function<void(QWidget*)> Prepare; // untimed: brings the caret where the action starts
    std::function<void(QWidget*)> Act;     // timed, followed by a synchronous repaint
};

std::vector<Action> Actions()
{
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](QWidget* w) { QTest::keyClick(w, k, m); };
    };
    auto none = [](QWidget*) {};
    return {
        {"End", key(Qt::Key_Home), key(Qt::Key_End)},
        {"Home", key(Qt::Key_End), key(Qt::Key_Home)},
        {"Left", key(Qt::Key_End), key(Qt::Key_Left)},
        {"Shift+End", key(Qt::Key_Home), key(Qt::Key_End, Qt::ShiftModifier)},
        {"type '3' at end", key(Qt::Key_End), [](QWidget* w) { QTest::keyClick(w, '3'); }},
        {"Ctrl+A", key(Qt::Key_Home), key(Qt::Key_A, Qt::ControlModifier)},
        {"Right", key(Qt::Key_Home), key(Qt::Key_Right)},
        {"Ctrl+Right", key(Qt::Key_Home), key(Qt::Key_Right, Qt::ControlModifier)},
        {"Ctrl+Left", key(Qt::Key_End), key(Qt::Key_Left, Qt::ControlModifier)},
        // What a screen reader asks on a caret move: where the caret is, the
        // character count, and the word and the line at the caret.
        {"End + screen reader", key(Qt::Key_Home),
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End);
             QAccessibleTextInterface* const text = QAccessible::queryAccessibleInterface(w)->textInterface();
             const int caret = text->cursorPosition();
             int start = 0;
             int end = 0;
             (void)text->characterCount();
             (void)text->textAtOffset(std::max(caret - 1, 0), QAccessible::WordBoundary, &start, &end);
             (void)text->textAtOffset(std::max(caret - 1, 0), QAccessible::LineBoundary, &start, &end);
         }},
        {"repaint", none, none},
    };
}

// Puts the text into `edit` (timed once, with the first paint), then times
// each action `reps` times.
int MeasureActions(QWidget* edit, const std::function<void()>& setText, const std::function<std::uint64_t()>& held,
                   int reps)
{
    PaintCounter paints(edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
    if (!edit->hasFocus())
        std::fprintf(stderr, "multiples-edit-bench: the edit did not take the focus\n");

    Clock::time_point start = Clock::now();
    setText();
    edit->repaint();
    Emit("action set text + paint (once)|" + Join({MillisecondsSince(start)}));
    Emit("bytes " + std::to_string(held()));
    QCoreApplication::processEvents();

    for (const Action& action : Actions()) {
        std::vector<double> times;
        int unpainted = 0;
        for (int i = 0; i < reps; ++i) {
            action.Prepare(edit);
            QCoreApplication::processEvents();
            const int before = paints.Count;
            start = Clock::now();
            action.Act(edit);
            edit->repaint();
            times.push_back(MillisecondsSince(start));
            if (paints.Count == before)
                ++unpainted;
            QCoreApplication::processEvents();
        }
        if (unpainted > 0)
            std::fprintf(stderr, "multiples-edit-bench: %s: %d of %d repaints painted nothing\n", action.Name,
                         unpainted, reps);
        Emit(std::string("action ") + action.Name + "|" + Join(times));
    }
    return 0;
}

int ChildActions(const std::string& kind, std::uint64_t size, int reps)
{
    if (kind.rfind("TEdit:", 0) == 0) {
        const std::string textKind = kind.substr(6);
        auto form = std::make_unique<TForm1>();
        ShowAndActivate(form.get());
        TEdit* edit = form->Edit3;
        if (textKind == "generated") {
            auto answer = std::make_shared<CutAnswer>(size);
            return MeasureActions(
                edit, [&] { edit->setContent(EditText(std::move(answer))); }, [&] { return HeldBytes(*edit); }, reps);
        }
        std::string text = TextOfKind(textKind, size);
        return MeasureActions(
            edit, [&] { edit->setContent(EditText(std::move(text))); }, [&] { return HeldBytes(*edit); }, reps);
    }
    std::string text = AnswerLikeText(size);
    // A plain QLineEdit where Edit3 would be, in the same font, on a window of
    // Form1's size.
    const TForm1 reference;
    QWidget window;
    window.resize(reference.size());
    auto* edit = new QLineEdit(&window);
    edit->setMaxLength(INT_MAX);
    edit->setFont(reference.Edit3->font());
    edit->setGeometry(reference.Edit3->geometry());
    ShowAndActivate(&window);
    return MeasureActions(
        edit,
        [&] {
            edit->setText(QString::fromStdString(text));
            std::string().swap(text);
        },
        [&] { return static_cast<std::uint64_t>(edit->text().size()); }, reps);
}

int RunChild(int argc, char** argv)
{
    // argv: program --child WHAT args...
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    const std::string what = argv[2];
    try {
        if (what == "click" && argc == 7)
            return ChildClick(std::atoll(argv[3]), std::atoi(argv[4]), std::string(argv[5]) == "1",
                              std::atof(argv[6]));
        if (what == "peak" && argc == 4)
            return ChildPeak(std::atoll(argv[3]));
        if (what == "rejected" && argc == 4)
            return ChildRejected(std::atoll(argv[3]));
        if (what == "actions" && argc == 6)
            return ChildActions(argv[3], std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "multiples-edit-bench: %s failed: %s\n", what.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "multiples-edit-bench: wrong child arguments\n");
    return 2;
}

// ---------------------------------------------------------------------------
// The parent: starts the children, collects their lines, prints the tables.

struct ChildResult {
    std::map<std::string, std::vector<std::string>> Lines; // "R key rest" by key, in order
    std::string Failure;                                   // empty when the child ended with 0
    std::uint64_t MaxRss = 0;                              // from wait4, bytes
    std::uint64_t PeakAtStop = 0;                          // VmHWM read just before a stop
    double Seconds = 0;
};

// This program's own file, to start it again.
std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "/proc/self/exe";
    return std::string(path, static_cast<std::size_t>(n));
}

// Runs this program again with `--child args`, collects its result lines and
// stops it after `timeout` seconds or when it holds more than `memoryLimit`
// bytes: on a shared machine a field that blows up should end its own
// measurement, not set the kernel's out-of-memory killer on whatever else
// runs here.
ChildResult RunMeasurement(const std::vector<std::string>& args, double timeout, std::uint64_t memoryLimit)
{
    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        result.Failure = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    const std::string self = SelfPath();
    std::vector<std::string> argvStrings{self, "--child"};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> childArgv;
    for (std::string& s : argvStrings)
        childArgv.push_back(s.data());
    childArgv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, childArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.Failure = std::string("cannot start a child: ") + std::strerror(spawned);
        return result;
    }

    const std::string pidText = std::to_string(pid);
    std::string buffer;
    bool timedOut = false;
    std::uint64_t overLimit = 0;
    for (;;) {
        const double left = timeout * 1000.0 - MillisecondsSince(start);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // Resident size checked ten times a second: a search fills memory
        // at a few GB a second.
        if (const std::uint64_t rss = StatusBytes(pidText, "VmRSS").value_or(0); rss > memoryLimit) {
            overLimit = rss;
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::min(left, 100.0)) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (timedOut || overLimit > 0) {
        result.PeakAtStop = StatusBytes(pidText, "VmHWM").value_or(0);
        kill(pid, SIGKILL);
    }
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.Seconds = MillisecondsSince(start) / 1000.0;
    result.MaxRss = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;

    std::istringstream lines(buffer);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("R ", 0) != 0)
            continue;
        line.erase(0, 2);
        // Keys are one word; an action's name, which has blanks, ends at "|".
        const std::size_t cut = line.rfind("action ", 0) == 0 ? line.find('|') : line.find(' ');
        const std::string key = line.substr(0, cut);
        const std::string rest = cut == std::string::npos ? "" : line.substr(cut + 1);
        result.Lines[key].push_back(rest);
    }

    char message[160];
    if (timedOut)
        std::snprintf(message, sizeof message, "no answer after %.0f s, stopped", timeout);
    else if (overLimit > 0)
        std::snprintf(message, sizeof message, "held %s, more than the limit of %s, stopped", Mib(overLimit).c_str(),
                      Mib(memoryLimit).c_str());
    else if (WIFSIGNALED(status))
        std::snprintf(message, sizeof message, "ended by signal %d (%s)", WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        std::snprintf(message, sizeof message, "exited with status %d", WEXITSTATUS(status));
    else
        message[0] = '\0';
    result.Failure = message;
    return result;
}

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> values;
    std::istringstream in(text);
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string Ms(double ms)
{
    char text[32];
    if (ms < 10.0)
        std::snprintf(text, sizeof text, "%.3f", ms);
    else if (ms < 1000.0)
        std::snprintf(text, sizeof text, "%.1f", ms);
    else
        std::snprintf(text, sizeof text, "%.0f", ms);
    return text;
}

std::string SizeLabel(std::uint64_t size)
{
    // 10^k when it is one, else the plain number.
    std::uint64_t power = 1;
    for (int k = 0; k <= 19; ++k, power *= 10) {
        if (power == size)
            return k <= 3 ? std::to_string(size) : "10^" + std::to_string(k);
        if (power > UINT64_MAX / 10)
            break;
    }
    if (size % 100000000 == 0 && size >= 1000000000) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1fx10^9", static_cast<double>(size) / 1e9);
        return text;
    }
    return std::to_string(size);
}

void Progress(const std::string& what, const ChildResult& r)
{
    std::fprintf(stderr, "  [%s: %.1f s%s%s]\n", what.c_str(), r.Seconds, r.Failure.empty() ? "" : ", ",
                 r.Failure.c_str());
}

void PrintHeader(const Options& options)
{
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %Z", std::localtime(&now));
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("multiples-edit-bench   %s   load average %.2f %.2f %.2f   %u CPUs\n", date, load[0], load[1],
                load[2], std::thread::hardware_concurrency());
    std::printf("Qt %s, QT_QPA_PLATFORM=%s, QT_FONT_DPI=%s; MemAvailable %s, a measurement is stopped above %s"
                " or after %.0f s\n",
                qVersion(), std::getenv("QT_QPA_PLATFORM"), std::getenv("QT_FONT_DPI"),
                Mib(MemAvailable().value_or(0)).c_str(), Mib(options.memoryLimit).c_str(), options.timeout);
    std::printf("upper bound b = %lld (answer %llu bytes); repetitions: %d clicks warm and cold, %d per action"
                " in Edit3, %d in the QLineEdit\n\n",
                static_cast<long long>(options.upper),
                static_cast<unsigned long long>(MultiplesOfThreeTextLength(1, options.upper)), options.clickReps,
                options.reps, options.lineEditReps);
    std::fflush(stdout);
}

void RunClick(const Options& options)
{
    std::printf("== Click on Button1 (a = 1, b = %lld) until Edit3's repaint() has returned, ms\n",
                static_cast<long long>(options.upper));
    std::fflush(stdout);
    const double timeout =
        options.timeout + (options.cold ? options.coldSleep * options.clickReps : 0.0);
    const ChildResult r = RunMeasurement({"click", std::to_string(options.upper), std::to_string(options.clickReps),
                                          options.cold ? "1" : "0", std::to_string(options.coldSleep)},
                                         timeout, options.memoryLimit);
    Progress("click", r);
    std::printf("%-44s %10s %10s %10s\n", "", "best", "median", "worst");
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
        if (v.size() == 2)
            std::printf("Edit3 holds %.0f bytes%s\n", v[0],
                        v[0] == v[1] ? ", the whole answer" : ", NOT the answer's length");
    }
    if (!r.Failure.empty())
        std::printf("(the measurement %s)\n", r.Failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void RunPeak(const Options& options)
{
    const std::uint64_t text = MultiplesOfThreeTextLength(1, options.upper);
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
    const std::uint64_t peak = std::max(vmhwm, r.MaxRss);
    if (peak > 0) {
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
    const std::uint64_t text = MultiplesOfThreeTextLength(1, options.upper);
    std::printf("== The answer of 1..%lld (%llu bytes) pasted into Edit1, Edit2 = 10, a click on Button1 until"
                " the error box has painted; fresh process\n",
                static_cast<long long>(options.upper), static_cast<unsigned long long>(text));
    std::fflush(stdout);
    const ChildResult r =
        RunMeasurement({"rejected", std::to_string(options.upper)}, options.timeout, options.memoryLimit);
    Progress("rejected", r);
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
    const double fieldBytes = field.empty() ? 0 : field[0];
    const auto row = [&](const char* name, double bytes) {
        std::printf("%-44s %14.0f %12s  field %+.1f MiB\n", name, bytes, Mib(static_cast<std::uint64_t>(bytes)).c_str(),
                    (bytes - fieldBytes) / static_cast<double>(kMiB));
    };
    row("Edit1 holds", fieldBytes);
    if (!before.empty())
        row("VmHWM before the click", before[0]);
    if (!after.empty())
        row("VmHWM with the box up", after[0]);
    row("bound: field + 1 copy + 64 MiB", 2 * fieldBytes + 64.0 * static_cast<double>(kMiB));
    if (!r.Failure.empty())
        std::printf("(the measurement %s)\n", r.Failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void RunActions(const Options& options)
{
    struct Cell {
        double Median = 0;
        double Max = 0;
        bool Valid = false;
    };
    // [size][action][kind]
    std::map<std::uint64_t, std::map<std::string, std::map<std::string, Cell>>> cells;
    std::map<std::uint64_t, std::map<std::string, std::string>> failures;
    std::vector<std::string> actionNames{"set text + paint (once)"};
    for (const Action& a : Actions())
        actionNames.emplace_back(a.Name);

    std::vector<std::uint64_t> sizes = options.sizes;
    if (options.lineEdit)
        sizes.insert(sizes.end(), options.lineEditSizes.begin(), options.lineEditSizes.end());
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

    std::printf("== Per action in the focused result field: key event sent with QTest::keyClick, then repaint(), ms\n");
    std::fflush(stdout);
    std::vector<std::string> kinds;
    for (const std::string& text : options.texts)
        kinds.push_back("TEdit:" + text);
    kinds.emplace_back("QLineEdit");
    for (const std::uint64_t size : sizes) {
        for (const std::string& kind : kinds) {
            const auto& list = kind != "QLineEdit" ? options.sizes : options.lineEditSizes;
            if (kind == "QLineEdit" && !options.lineEdit)
                continue;
            if (std::find(list.begin(), list.end(), size) == list.end())
                continue;
            const ChildResult r =
                RunMeasurement({"actions", kind, std::to_string(size),
                                std::to_string(kind == "TEdit" ? options.reps : options.lineEditReps)},
                               options.timeout, options.memoryLimit);
            Progress(kind + " at " + SizeLabel(size), r);
            for (const auto& [key, values] : r.Lines) {
                if (key.rfind("action ", 0) != 0)
                    continue;
                const std::vector<double> v = Numbers(values.front());
                if (!v.empty())
                    cells[size][key.substr(7)][kind] =
                        Cell{Median(v), *std::max_element(v.begin(), v.end()), true};
            }
            if (!r.Failure.empty())
                failures[size][kind] = r.Failure;
        }
    }

    for (const std::string& kind : kinds) {
        if (kind == "QLineEdit" && !options.lineEdit)
            continue;
        std::printf("-- %s\n%-12s %-24s %12s %12s\n", kind.c_str(), "size", "action", "median", "max");
        for (const std::uint64_t size : sizes) {
            const auto s = cells.find(size);
            if (s == cells.end())
                continue;
            bool any = false;
            for (const std::string& name : actionNames) {
                const auto a = s->second.find(name);
                if (a == s->second.end())
                    continue;
                const auto k = a->second.find(kind);
                if (k == a->second.end() || !k->second.Valid)
                    continue;
                any = true;
                std::printf("%-12s %-24s %12s %12s\n", SizeLabel(size).c_str(), name.c_str(),
                            Ms(k->second.Median).c_str(), Ms(k->second.Max).c_str());
            }
            if (const auto f = failures.find(size); f != failures.end())
                if (const auto m = f->second.find(kind); m != f->second.end())
                    std::printf("%-12s the measurement %s\n", SizeLabel(size).c_str(), m->second.c_str());
            (void)any;
        }
    }
    std::printf("('set text + paint' is one run: SetText, or QLineEdit::setText of the converted text, and the first"
                " paint. '-': not measured.)\n\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // Headless unless told otherwise, at the stored layout's 96 DPI.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);

    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);

    Options options = ParseOptions(argc, argv);
    if (options.memoryLimit == 0)
        options.memoryLimit = MemAvailable().value_or(std::uint64_t{8} << 30) / 5 * 4;
    PrintHeader(options);
    if (options.click)
        RunClick(options);
    if (options.peak)
        RunPeak(options);
    if (options.rejected)
        RunRejected(options);
    if (options.actions)
        RunActions(options);
    return 0;
}

#include "EditBench.moc"
