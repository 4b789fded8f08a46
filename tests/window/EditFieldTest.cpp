// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// An edit as the search's field: an ASCII answer kept as its generator, any
// other made into bytes, what each costs in memory, reading in runs, and an
// equal text that changes nothing.

#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "search/MultiplesText.h"
#include "support/EditTextPeer.h"
#include "support/Reference.h"
#include "window/EditField.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>

namespace {

// A text of `pairs` times "ж3": not ASCII.
class CyrillicText final : public runtime::GeneratedText {
public:
    explicit CyrillicText(std::uint64_t pairs) : pairs_(pairs) {}
    std::uint64_t Size() const noexcept override { return pairs_ * 3; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        static constexpr char kPair[] =
            "\xD0\xB6"
            "3";
        for (std::size_t i = 0; i < length; ++i)
            out[i] = kPair[(from + i) % 3];
    }
    bool Ascii() const noexcept override { return false; }

private:
    std::uint64_t pairs_;
};

} // namespace

class EditFieldTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { lineedit::StartEditServices(); }

    void generatedTexts_data();
    void generatedTexts();
    void readsTheTextInRunsWhereItLies();
    void anEqualTextChangesNothing();
};

void EditFieldTest::generatedTexts_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::newRow("an ASCII answer is kept as its generator") << true;
    QTest::newRow("any other text is made into bytes") << false;
}

void EditFieldTest::generatedTexts()
{
    QFETCH(bool, ascii);
    TEdit edit(nullptr);
    window::EditField field(edit);
    std::shared_ptr<const runtime::GeneratedText> text;
    std::string bytes;
    if (ascii) {
        text = std::make_shared<search::MultiplesOfThreeGenerator>(1, 100000);
        bytes = test_support::reference::MultiplesText(1, 100000);
    } else {
        text = std::make_shared<CyrillicText>(10000);
        bytes = runtime::MaterializeText(*text);
    }
    QCOMPARE(field.MemoryToHold(*text), ascii ? std::uint64_t{0} : text->Size());
    field.SetGeneratedText(text);
    QCOMPARE(test_support::EditTextPeer::GeneratedPieceCount(edit.Content()), ascii ? 1u : 0u);
    QVERIFY(field.Text() == bytes);
}

void EditFieldTest::readsTheTextInRunsWhereItLies()
{
    TEdit edit(nullptr);
    window::EditField field(edit);
    field.SetGeneratedText(std::make_shared<search::MultiplesOfThreeGenerator>(1, 3000000));
    // An edit in the middle: stored bytes between two generated pieces.
    edit.SetSelectionBytes(1000000, 1000000);
    edit.ReplaceRange(1000000, 1000000, "xyz");
    std::string read;
    int runs = 0;
    field.ReadText([&](std::string_view run) {
        read.append(run);
        ++runs;
        return true;
    });
    QVERIFY(read == field.Text());
    QVERIFY(runs >= 3);
    // A visit that stops is not called again.
    runs = 0;
    field.ReadText([&](std::string_view) { return ++runs < 2; });
    QCOMPARE(runs, 2);
}

void EditFieldTest::anEqualTextChangesNothing()
{
    TEdit edit(nullptr);
    window::EditField field(edit);
    field.SetText("3; 6; 9; ");
    edit.SetSelectionBytes(3, 6);
    QSignalSpy changed(&edit, &TEdit::textChanged);
    field.SetText("3; 6; 9; ");
    field.SetGeneratedText(std::make_shared<search::MultiplesOfThreeGenerator>(1, 10));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(edit.AnchorByte(), std::size_t{3});
    QCOMPARE(edit.CaretByte(), std::size_t{6});
    field.SetText("3; ");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edit.CaretByte(), std::size_t{0});
}

QTEST_MAIN(EditFieldTest)
#include "EditFieldTest.moc"
