// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditBenchActions.h"

#include "search/MultiplesText.h"
#include "window/Unit1.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace editbench {

namespace {

// The smallest upper bound whose answer from 1 holds at least `size` bytes.
std::int64_t LastBoundFor(std::uint64_t size)
{
    // Binary search, which relies on the text never getting shorter as the bound grows. high stays
    // a bound that is long enough, or kFullRange if none is, and low stays just above the bounds
    // known to be too short. They meet at the answer.
    std::int64_t low = 1;
    std::int64_t high = kFullRange;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (search::MultiplesOfThreeTextLength(1, mid) >= size)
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
    // The answer is at least as long as asked for as long as size does not exceed the whole-range
    // text, so the resize only cuts, possibly in the middle of a number.
    std::string text = search::MultiplesOfThreeText(1, LastBoundFor(size));
    text.resize(static_cast<std::size_t>(size));
    return text;
}

// `unit` repeated to exactly `size` bytes (the last copy cut).
std::string Repeated(std::string_view unit, std::uint64_t size)
{
    // The text doubles by appending itself, so a large size takes few steps: a unit of 2 bytes
    // grows to 7 as 2, 4, 7. Each append starts copying at offset 0 while the length is a whole
    // number of units, so the pattern stays unbroken. unit must not be empty, since an empty text
    // would never grow and the loop would not end.
    std::string text(unit);
    text.reserve(static_cast<std::size_t>(size) + unit.size());
    while (text.size() < size)
        text.append(text, 0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - text.size()));
    // Matters only when the unit itself is longer than size; otherwise the loop stops at exactly
    // size bytes.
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
    // A name that matches none of the above also gets the answer's kind.
    return AnswerLikeText(size);
}

// The answer's generator, cut to `size` bytes.
class CutAnswer final : public runtime::GeneratedText {
public:
    // The wrapped generator is built for the smallest bound that reaches size, so it can produce
    // every byte below the size reported here.
    explicit CutAnswer(std::uint64_t size)
        : size_(size), answer_(std::make_unique<search::MultiplesOfThreeGenerator>(1, LastBoundFor(size)))
    {
    }
    std::uint64_t Size() const noexcept override { return size_; }
    bool Ascii() const noexcept override { return true; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        // The cut is at the end only, so offsets mean the same in both texts and are passed on
        // unchanged.
        answer_->Write(from, length, out);
    }

private:
    std::uint64_t size_;
    std::unique_ptr<search::MultiplesOfThreeGenerator> answer_;
};

// One timed step with its untimed set-up. Prepare runs before each repetition, because the action
// itself moves the caret: a second End without Home before it would start where it finishes.
struct Action {
    const char* Name;
    std::function<void(QWidget*)> Prepare; // untimed: brings the caret where the action starts
    std::function<void(QWidget*)> Act;     // timed, followed by a synchronous repaint
};

std::vector<Action> Actions()
{
    // Returns a closure that takes the widget as its argument, so one list of actions serves both
    // TEdit and QLineEdit.
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](QWidget* w) { QTest::keyClick(w, k, m); };
    };
    auto none = [](QWidget*) {};
    // The edit keeps its text and selection from one action to the next, so the order and the
    // Prepare keys matter. Shift+End leaves a selection, which the plain End before the next
    // action drops; otherwise the typed '3' would replace the selected text.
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
             // Read after the key, so the queries below see the new place. Behind the last
             // character there is nothing to ask about, hence caret - 1, held at 0 for an empty
             // text.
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
    // Lives as long as the measurement; its Count, compared before and after an action, tells
    // whether a repaint really reached the widget.
    PaintCounter paints(edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
    if (!edit->hasFocus())
        std::fprintf(stderr, "multiples-edit-bench: the edit did not take the focus\n");

    // setText is called exactly once, which lets the callers move their text away in it. repaint()
    // paints at once, where update() would leave the paint to the event loop and outside the time
    // taken.
    Clock::time_point start = Clock::now();
    setText();
    edit->repaint();
    Emit("action set text + paint (once)|" + Join({MillisecondsSince(start)}));
    Emit("bytes " + std::to_string(held()));
    // Works off events left by setting the text, so that they do not fall into the first action's
    // time.
    QCoreApplication::processEvents();

    for (const Action& action : Actions()) {
        std::vector<double> times;
        int unpainted = 0;
        for (int i = 0; i < reps; ++i) {
            action.Prepare(edit);
            // Lets the repaint and other events caused by Prepare finish before the clock starts.
            QCoreApplication::processEvents();
            const int before = paints.Count;
            start = Clock::now();
            action.Act(edit);
            edit->repaint();
            times.push_back(MillisecondsSince(start));
            // A time without a paint would look too good, so such repetitions are counted and
            // reported, though their times stay in the list.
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

} // namespace

// Chooses the widget by the prefix of kind: "TEdit:token" measures Form1's Edit3 with the text
// "token", and a kind without the prefix goes to the QLineEdit. In each branch the text is built
// before MeasureActions starts its clock, so that only handing it over and painting it are timed.
int ChildActions(const std::string& kind, std::uint64_t size, int reps)
{
    if (kind.rfind("TEdit:", 0) == 0) {
        const std::string textKind = kind.substr(6);
        auto form = std::make_unique<TForm1>();
        ShowAndActivate(form.get());
        TEdit* edit = form->Edit3;
        if (textKind == "generated") {
            // The search for the bound happens here, untimed. No text is stored; the edit gets the
            // generator itself.
            auto answer = std::make_shared<CutAnswer>(size);
            return MeasureActions(
                edit, [&] { edit->SetContent(text::EditText(std::move(answer))); }, [&] { return HeldBytes(*edit); },
                reps);
        }
        if (textKind == "cut") {
            // The answer's kind after an em space whose first byte is a
            // piece of its own, as pasting broken bytes and then the rest
            // leaves it: the second piece starts inside the first character.
            std::string text = AnswerLikeText(size);
            // Overwrites as many bytes as it puts in, so the total stays at size. Below 3 bytes
            // both sides are shortened alike.
            text.replace(0, std::min<std::size_t>(3, text.size()),
                         std::string_view("\xE2\x80\x83").substr(0, text.size()));
            return MeasureActions(
                edit,
                [&] {
                    // The first piece holds only the byte E2; the rest, beginning with 80 83, then
                    // goes in behind it at offset 1.
                    text::EditText content(text.substr(0, 1));
                    text.erase(0, 1);
                    content.Replace(1, 0, text::EditText(std::move(text)));
                    edit->SetContent(std::move(content));
                },
                [&] { return HeldBytes(*edit); }, reps);
        }
        std::string text = TextOfKind(textKind, size);
        // The move empties text, so this closure is good for one call only.
        return MeasureActions(
            edit, [&] { edit->SetContent(text::EditText(std::move(text))); }, [&] { return HeldBytes(*edit); }, reps);
    }
    // This text is ASCII, so each byte becomes one UTF-16 unit and the length reported at the end
    // can be compared with a byte count.
    std::string text = AnswerLikeText(size);
    // A plain QLineEdit where Edit3 would be, in the same font, on a window of
    // Form1's size.
    const TForm1 reference;
    QWidget window;
    window.resize(reference.size());
    auto* edit = new QLineEdit(&window);
    // QLineEdit's default limit is 32767 characters, and longer texts would be cut to it.
    edit->setMaxLength(INT_MAX);
    edit->setFont(reference.Edit3->font());
    edit->setGeometry(reference.Edit3->geometry());
    ShowAndActivate(&window);
    return MeasureActions(
        edit,
        [&] {
            // The conversion from UTF-8 to UTF-16 is part of the timed step.
            edit->setText(QString::fromStdString(text));
            // Swapping with an empty string gives the buffer back, which clear() need not do, so
            // the source does not take up memory beside the edit's own copy.
            std::string().swap(text);
        },
        [&] { return static_cast<std::uint64_t>(edit->text().size()); }, reps);
}

// Measures first and prints afterwards. The children run size by size but the tables are grouped
// by kind, so medians, maxima and failures are kept in maps until the last child has ended.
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
    // Must match the name MeasureActions emits for its first line, since the tables look results
    // up by this text. The list also fixes the order of the rows, which the maps would sort by
    // name.
    std::vector<std::string> actionNames{"set text + paint (once)"};
    for (const Action& a : Actions())
        actionNames.emplace_back(a.Name);

    std::vector<std::uint64_t> sizes = options.sizes;
    if (options.lineEdit)
        sizes.insert(sizes.end(), options.lineEditSizes.begin(), options.lineEditSizes.end());
    // unique drops only neighbouring duplicates, so the sort has to come first: {1000, 100000}
    // joined with {1000} gives {1000, 100000}.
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
            // The merged list holds sizes meant for the other widget only; those are left out
            // here.
            if (std::find(list.begin(), list.end(), size) == list.end())
                continue;
            const ChildResult r =
                RunMeasurement({"actions", kind, std::to_string(size),
                                std::to_string(kind != "QLineEdit" ? options.reps : options.lineEditReps)},
                               options.timeout, options.memoryLimit);
            Progress(kind + " at " + SizeLabel(size), r);
            for (const auto& [key, values] : r.Lines) {
                // Other results, such as the "bytes" line, have no place in the tables.
                if (key.rfind("action ", 0) != 0)
                    continue;
                const std::vector<double> v = Numbers(values.front());
                // Median and max_element both need at least one value. substr(7) takes off "action
                // ", and the values 1, 2 and 9 give a median of 2 and a maximum of 9.
                if (!v.empty())
                    cells[size][key.substr(7)][kind] = Cell{Median(v), *std::max_element(v.begin(), v.end()), true};
            }
            // Kept beside the cells rather than instead of them: a child stopped midway still has
            // rows for the actions it finished.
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
    std::printf(
        "('set text + paint' is one run: SetContent, or QLineEdit::setText of the converted text, and the first"
        " paint. '-': not measured.)\n\n");
    std::fflush(stdout);
}

} // namespace editbench
