// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What assistive technology reads of the edit by boundaries (characters,
// words, the one line), before, at and after an offset, compared with a plain
// reference: on a short text of several scripts, on the whole answer of
// 1..536870911 (1.93 GB, kept as its generator) and on one token over 1 MiB,
// where the word at an offset is looked for in a window of a reply's size.
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "search/MultiplesText.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- the plain reference ---------------------------------------------------

// A text as UTF-16 units, read one at a time.
struct Units {
    std::function<char16_t(qsizetype)> At;
    qsizetype Size = 0;
};

enum class Kind { Word, Blank, Punctuation };

// Blanks are spaces; punctuation is what the texts below use of it; every
// other character (letters and digits of any script, the clef) is part of a
// word.
Kind KindOfCode(char32_t c)
{
    if (c == U' ')
        return Kind::Blank;
    const std::u32string punctuation = U";,.!-—€«»";
    return punctuation.find(c) != std::u32string::npos ? Kind::Punctuation : Kind::Word;
}

struct Item {
    qsizetype Start = -1;
    qsizetype End = -1;
    bool operator==(const Item&) const = default;
};
const Item kNone;

bool High(char16_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}
bool Low(char16_t u)
{
    return u >= 0xDC00 && u < 0xE000;
}

// The character that holds unit `at` (< Size).
Item CharAt(const Units& t, qsizetype at)
{
    if (Low(t.At(at)) && at > 0 && High(t.At(at - 1)))
        --at;
    const qsizetype length = High(t.At(at)) && at + 1 < t.Size && Low(t.At(at + 1)) ? 2 : 1;
    return {at, at + length};
}

Kind KindAt(const Units& t, qsizetype at)
{
    const Item c = CharAt(t, at);
    const char32_t code = c.End - c.Start == 2 ? 0x10000 + ((char32_t(t.At(c.Start)) - 0xD800) << 10) +
                                                     (char32_t(t.At(c.Start + 1)) - 0xDC00)
                                               : char32_t(t.At(c.Start));
    return KindOfCode(code);
}

// The run of characters of one kind that holds unit `at` (< Size).
Item RunAt(const Units& t, qsizetype at)
{
    const Kind kind = KindAt(t, at);
    Item run = CharAt(t, at);
    while (run.Start > 0 && KindAt(t, run.Start - 1) == kind)
        run.Start = CharAt(t, run.Start - 1).Start;
    while (run.End < t.Size && KindAt(t, run.End) == kind)
        run.End = CharAt(t, run.End).End;
    return run;
}

enum class Where { Before, At, After };

// The item a query should answer: characters and runs as items, and the
// whole text as the one line (and sentence and paragraph); an offset past
// the end counts as the end. Before and after are the items next to the one
// that holds the offset; at the end, the one before is the last.
Item Expected(const Units& t, Where where, QAccessible::TextBoundaryType type, qsizetype offset)
{
    const qsizetype at = std::clamp<qsizetype>(offset, 0, t.Size);
    if (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary)
        return where == Where::At ? Item{0, t.Size} : kNone;
    const auto itemAt = [&](qsizetype unit) {
        return type == QAccessible::CharBoundary ? CharAt(t, unit) : RunAt(t, unit);
    };
    switch (where) {
    case Where::At:
        if (at < t.Size)
            return itemAt(at);
        return type == QAccessible::WordBoundary && t.Size > 0 ? itemAt(t.Size - 1) : kNone;
    case Where::Before: {
        const qsizetype start = at < t.Size ? itemAt(at).Start : t.Size;
        return start > 0 ? itemAt(start - 1) : kNone;
    }
    case Where::After: {
        if (at >= t.Size)
            return kNone;
        const qsizetype end = itemAt(at).End;
        return end < t.Size ? itemAt(end) : kNone;
    }
    }
    return kNone;
}

QString TextOf(const Units& t, Item item)
{
    QString text;
    for (qsizetype i = item.Start; i < item.End; ++i)
        text += QChar(t.At(i));
    return text;
}

// ---- the whole answer, plainly ---------------------------------------------

// The unit at `at` of the answer for 1..536870911 ("3; 6; 9; ... 536870910; "),
// from the count of multiples of three of each number of digits.
char16_t AnswerUnit(qsizetype at)
{
    std::int64_t groupStart = 0;
    std::int64_t low = 1;
    for (int digits = 1; digits <= 9; ++digits, low *= 10) {
        const std::int64_t high = std::min<std::int64_t>(low * 10 - 1, 536870911);
        const std::int64_t first = (low + 2) / 3 * 3;
        const std::int64_t count = high >= first ? (high - first) / 3 + 1 : 0;
        const std::int64_t width = digits + 2;
        if (at < groupStart + count * width) {
            const std::int64_t number = first + 3 * ((at - groupStart) / width);
            const std::int64_t position = (at - groupStart) % width;
            if (position == digits)
                return u';';
            if (position == digits + 1)
                return u' ';
            return static_cast<char16_t>(u'0' + std::to_string(number)[static_cast<std::size_t>(position)] - '0');
        }
        groupStart += count * width;
    }
    return 0;
}

constexpr std::array kTypes = {QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                               QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

} // namespace

class EditAccessibleTest : public QObject {
    Q_OBJECT

private slots:
    // As the application does before it makes any edit.
    void initTestCase() { lineedit::StartEditServices(); }
    void init();
    void cleanup();

    void boundariesOfAShortText();
    void boundariesOfTheWholeAnswer();
    void boundariesOfALongToken();

private:
    QAccessibleTextInterface* Text() const { return QAccessible::queryAccessibleInterface(edit_)->textInterface(); }
    // Every query of every boundary kind at each offset, against the
    // reference; `window` items (a word longer than a reply) may come as a
    // part of themselves that holds the offset.
    void Compare(const Units& reference, const std::vector<qsizetype>& offsets, qsizetype window = -1) const;

    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
};

void EditAccessibleTest::init()
{
    window_ = std::make_unique<QWidget>();
    window_->resize(201, 60);
    edit_ = new TEdit(window_.get());
    edit_->setGeometry(8, 20, 185, 21);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(QAccessible::queryAccessibleInterface(edit_)->textInterface() != nullptr);
}

void EditAccessibleTest::cleanup()
{
    window_.reset();
}

void EditAccessibleTest::Compare(const Units& reference, const std::vector<qsizetype>& offsets, qsizetype window) const
{
    QAccessibleTextInterface* const text = Text();
    QCOMPARE(text->characterCount(), reference.Size);
    for (const qsizetype offset : offsets) {
        for (const QAccessible::TextBoundaryType type : kTypes) {
            for (const Where where : {Where::Before, Where::At, Where::After}) {
                // The line of a text over a reply's size comes as a window
                // around the offset: tested with the line itself.
                if (where == Where::At && type != QAccessible::CharBoundary && type != QAccessible::WordBoundary &&
                    reference.Size > (1 << 20))
                    continue;
                int start = -2;
                int end = -2;
                const int at = static_cast<int>(offset);
                const QString got = where == Where::Before ? text->textBeforeOffset(at, type, &start, &end)
                                    : where == Where::At   ? text->textAtOffset(at, type, &start, &end)
                                                           : text->textAfterOffset(at, type, &start, &end);
                const Item expected = Expected(reference, where, type, offset);
                const QString what = QStringLiteral("%1 offset %2 of %3, boundary %4: got %5..%6, expected %7..%8")
                                         .arg(where == Where::Before ? "before"
                                              : where == Where::At   ? "at"
                                                                     : "after")
                                         .arg(offset)
                                         .arg(reference.Size)
                                         .arg(int(type))
                                         .arg(start)
                                         .arg(end)
                                         .arg(expected.Start)
                                         .arg(expected.End);
                const bool windowed = window > 0 && expected.End - expected.Start > window && where == Where::At;
                if (windowed) {
                    // A part of the word of at most a reply's size, around the offset.
                    QVERIFY2(start >= expected.Start && end <= expected.End && start <= offset && offset < end &&
                                 end - start <= window,
                             qPrintable(what));
                } else {
                    QVERIFY2(start == expected.Start && end == expected.End, qPrintable(what));
                }
                QVERIFY2(got == TextOf(reference, Item{start, end}) || (start < 0 && got.isEmpty()), qPrintable(what));
            }
        }
    }
}

void EditAccessibleTest::boundariesOfAShortText()
{
    // Cyrillic, a four-byte character (two units), runs of punctuation and of
    // blanks, a word at each end.
    const QString text = QString::fromUtf8("Жук, 12 — ok_3;  𝄞𝄞x €5.. ё");
    edit_->SetContent(text::EditText(text.toStdString()));
    const Units reference{[&](qsizetype i) { return text.at(i).unicode(); }, text.size()};
    std::vector<qsizetype> offsets;
    for (qsizetype i = 0; i <= text.size() + 2; ++i)
        offsets.push_back(i);
    Compare(reference, offsets);
}

void EditAccessibleTest::boundariesOfTheWholeAnswer()
{
    const auto answer = std::make_shared<search::MultiplesOfThreeGenerator>(1, 536870911);
    edit_->SetContent(text::EditText(answer));
    const auto size = static_cast<qsizetype>(answer->Size());
    const Units reference{AnswerUnit, size};
    QCOMPARE(TextOf(reference, Item{0, 12}), QStringLiteral("3; 6; 9; 12;"));
    QCOMPARE(TextOf(reference, Item{size - 11, size}), QStringLiteral("536870910; "));
    // The start, inside the first reply window and past its first half, far
    // inside, the end, and past the end.
    std::vector<qsizetype> offsets;
    for (const qsizetype from : {qsizetype(0), qsizetype(524288), qsizetype(700000), qsizetype(1000000007), size - 24})
        for (qsizetype i = 0; i < 14; ++i)
            offsets.push_back(from + i);
    for (const qsizetype end : {size - 2, size - 1, size, size + 1, size + 100})
        offsets.push_back(end);
    Compare(reference, offsets);
}

void EditAccessibleTest::boundariesOfALongToken()
{
    // One token of 1.5 MiB between short words: the word at an offset near
    // the end is looked for in a window that starts inside the token.
    const std::string token(std::size_t{3} << 19, 'x');
    const std::string text = "ab " + token + " cd, ef";
    edit_->SetContent(text::EditText(text));
    const Units reference{[&](qsizetype i) { return char16_t(text[static_cast<std::size_t>(i)]); },
                          static_cast<qsizetype>(text.size())};
    const auto size = static_cast<qsizetype>(text.size());
    const auto tokenEnd = 3 + static_cast<qsizetype>(token.size());
    std::vector<qsizetype> offsets = {0, 1, 2, 3, 4, 600000, tokenEnd - 1};
    for (qsizetype i = tokenEnd; i <= size + 1; ++i)
        offsets.push_back(i);
    Compare(reference, offsets, qsizetype(1) << 20);
}

QTEST_MAIN(EditAccessibleTest)
#include "EditAccessibleTest.moc"
