// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit with input methods: compositions, commits, replacements
// relative to the caret, and the positions its queries answer.
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "support/EditWindow.h"

#include <QInputMethodEvent>

#include <memory>
#include <string>

using namespace test_support;

class EditInputMethodTest : public QObject {
    Q_OBJECT

private slots:
    // As the application does before it makes any edit.
    void initTestCase() { lineedit::StartEditServices(); }
    void init() { QVERIFY(OpenEditWindow(window_, edit_, other_)); }
    void cleanup() { window_.reset(); }

    void inputMethod();
    void inputMethodPositions_data();
    void inputMethodPositions();
    void inputMethodReplacements_data();
    void inputMethodReplacements();

private:
    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

// ---- input methods ---------------------------------------------------------

void EditInputMethodTest::inputMethod()
{
    Prepare(edit_, "1|2");
    // A composition in progress shows but is not part of the text.
    QInputMethodEvent compose(U("пр"), {});
    QApplication::sendEvent(edit_, &compose);
    QCOMPARE(Marked(*edit_), QString("1|2"));
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(U("привет"));
    QApplication::sendEvent(edit_, &commit);
    QCOMPARE(Marked(*edit_), U("1привет|2"));
    // A replacement relative to the caret: the input method corrects the
    // last two characters.
    QInputMethodEvent correct(QString(), {});
    correct.setCommitString(U("ЕТ"), -2, 2);
    QApplication::sendEvent(edit_, &correct);
    QCOMPARE(Marked(*edit_), U("1привЕТ|2"));
    // Queries see the text around the caret.
    QCOMPARE(edit_->inputMethodQuery(Qt::ImSurroundingText).toString(), U("1привЕТ2"));
    QCOMPARE(edit_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 7);
}

void EditInputMethodTest::inputMethodPositions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("anchor"); // bytes
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<int>("anchorUnits"); // UTF-16 units into the context
    QTest::addColumn<int>("caretUnits");

    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    QTest::newRow("ascii") << QByteArray("abcd") << qsizetype(1) << qsizetype(3) << 1 << 3;
    QTest::newRow("caret before the anchor") << QByteArray("abcd") << qsizetype(3) << qsizetype(1) << 3 << 1;
    QTest::newRow("cyrillic before") << bytes("жжёx") << qsizetype(2) << qsizetype(6) << 1 << 3;
    QTest::newRow("four-byte characters before") << bytes("a𝄞b𝄞c") << qsizetype(1) << qsizetype(10) << 1 << 6;
    QTest::newRow("four-byte characters, backwards") << bytes("a𝄞b𝄞c") << qsizetype(10) << qsizetype(5) << 6 << 3;
    // Beyond the 1024 bytes of context the positions count from the start
    // of the context, half of it before the caret.
    QTest::newRow("long ascii") << bytes(Repeat("3; ", 1000)) << qsizetype(1800) << qsizetype(2000) << 312 << 512;
    // 512 bytes before the caret is inside a character: the context starts
    // at its start.
    QTest::newRow("long, three-byte characters")
        << bytes(Repeat("€", 1000)) << qsizetype(2100) << qsizetype(2400) << 71 << 171;
    QTest::newRow("long, cyrillic and four-byte")
        << bytes(Repeat("ж𝄞", 500)) << qsizetype(2280) << qsizetype(2400) << 197 << 257;
    QTest::newRow("long, caret near the start")
        << bytes(Repeat("ж", 1000)) << qsizetype(600) << qsizetype(200) << 300 << 100;
    // An anchor beyond the context is at its nearer end.
    QTest::newRow("anchor before the context")
        << bytes(Repeat("3; ", 1000)) << qsizetype(0) << qsizetype(2000) << 0 << 512;
    QTest::newRow("anchor after the context")
        << bytes(Repeat("3; ", 1000)) << qsizetype(3000) << qsizetype(1000) << 1024 << 512;
}

void EditInputMethodTest::inputMethodPositions()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);
    QFETCH(int, anchorUnits);
    QFETCH(int, caretUnits);
    edit_->SetContent(text::EditText(text.toStdString()));
    edit_->SetSelectionBytes(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
    QCOMPARE(edit_->AnchorByte(), static_cast<std::size_t>(anchor));
    QCOMPARE(edit_->CaretByte(), static_cast<std::size_t>(caret));

    QCOMPARE(edit_->inputMethodQuery(Qt::ImAnchorPosition).toInt(), anchorUnits);
    QCOMPARE(edit_->inputMethodQuery(Qt::ImCursorPosition).toInt(), caretUnits);
    // The positions index the surrounding text the same query gives: what
    // comes before them there is the text before the caret and the anchor.
    const QString surrounding = edit_->inputMethodQuery(Qt::ImSurroundingText).toString();
    QVERIFY(surrounding.size() >= std::max(anchorUnits, caretUnits));
    const QByteArray beforeCaret = surrounding.left(caretUnits).toUtf8();
    QVERIFY(text.left(caret).endsWith(beforeCaret));
    QCOMPARE(edit_->inputMethodQuery(Qt::ImTextBeforeCursor).toString(), surrounding.left(caretUnits));
    const qsizetype contextStart = caret - beforeCaret.size();
    const qsizetype contextEnd = contextStart + surrounding.toUtf8().size();
    if (anchor >= contextStart && anchor <= contextEnd)
        QCOMPARE(surrounding.left(anchorUnits).toUtf8(), text.mid(contextStart, anchor - contextStart));
}

// Replacements relative to the caret with what the input method commits,
// empty or not: an on-screen keyboard's backspace over a selection replaces
// the selection with nothing.
void EditInputMethodTest::inputMethodReplacements_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom"); // characters from the caret
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty over the selection before the caret") << "a^bc|d"
                                                               << "" << -2 << 2 << "a|d";
    QTest::newRow("empty over the selection after the caret") << "a|bc^d"
                                                              << "" << 0 << 2 << "a|d";
    QTest::newRow("empty over a cyrillic selection") << U("ж^жё|ж") << "" << -2 << 2 << U("ж|ж");
    QTest::newRow("empty over the character before: backspace") << "ab|cd"
                                                                << "" << -1 << 1 << "a|cd";
    QTest::newRow("a text over the selection") << "a^bc|d"
                                               << "x" << -2 << 2 << "ax|d";
    QTest::newRow("nothing to replace, nothing committed") << "a^bc|d"
                                                           << "" << 0 << 0 << "a^bc|d";
}

void EditInputMethodTest::inputMethodReplacements()
{
    QFETCH(QString, before);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, after);
    Prepare(edit_, before);
    QInputMethodEvent event(QString(), {});
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(edit_, &event);
    QCOMPARE(Marked(*edit_), after);
}

QTEST_MAIN(EditInputMethodTest)
#include "EditInputMethodTest.moc"
