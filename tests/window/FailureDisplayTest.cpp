// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The failure display for messages of any length, and the busy cursor while
// a handler runs: a long message is shown by its two ends, cut between code
// points; a bound of a hundred megabytes fails into such a box and the window
// goes on.

#include "support/WindowTest.h"

#include "runtime/Failures.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>

#include <string>

using namespace test_support;

namespace {

QByteArray Run(const char* utf8, int times)
{
    return QByteArray(utf8).repeated(times);
}

QString U(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kMarker = QString::fromUtf8(" \xE2\x80\xA6 "); // " … "

constexpr int kNoOverride = -1;

// The shape of the cursor that overrides all others now, or kNoOverride.
int OverrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? kNoOverride : int(cursor->shape());
}

// The peak resident memory of this process so far, for the figures printed.
QByteArray PeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "unknown";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed();
    return "unknown";
}

} // namespace

class FailureDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messagesShownWholeOrByTheirEnds_data();
    void messagesShownWholeOrByTheirEnds();

    void boxIsFixedAndWideEnoughForItsCaption_data();
    void boxIsFixedAndWideEnoughForItsCaption();

    void busyCursorWhileHandlerRuns_data();
    void busyCursorWhileHandlerRuns();

    void hugeBoundFailsIntoShortBoxAndWindowGoesOn_data();
    void hugeBoundFailsIntoShortBoxAndWindowGoesOn();

    void windowBlockedButPaintedAsItIsWhileTheBoxIsUp();

private:
    std::unique_ptr<TForm1> form_;
};

void FailureDisplayTest::init()
{
    form_ = ShowForm1();
    QVERIFY(form_->isActiveWindow());
}

void FailureDisplayTest::cleanup()
{
    form_.reset();
}

// ---- what the box shows ---------------------------------------------------

void FailureDisplayTest::messagesShownWholeOrByTheirEnds_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");

    // Which part of a message is shown is tested with the excerpt itself;
    // here that the box shows it.
    QTest::newRow("short") << QByteArray("Range check error") << U("Range check error.");
    QTest::newRow("401 code points") << Run("h", 150) + Run("m", 101) + Run("t", 150)
                                     << U(Run("h", 150)) + kMarker + U(Run("t", 150) + ".");
}

void FailureDisplayTest::messagesShownWholeOrByTheirEnds()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    const std::string text = message.toStdString();
    form_->Button1->OnClick = [&text](TObject*) { throw Exception(text); };
    NextBox box;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, shown);
    QCOMPARE(box.Format, Qt::PlainText);
    QVERIFY(form_->isVisible());
}

void FailureDisplayTest::boxIsFixedAndWideEnoughForItsCaption_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a number") << ""
                                  << "1"
                                  << "'' is not a valid integer value.";
    QTest::newRow("range") << "6"
                           << "4"
                           << "Range check error.";
    QTest::newRow("memory") << "1"
                            << "536870911"
                            << "Out of memory.";
    // Bidirectional controls would reorder the line: written as octal
    // escapes of their bytes, as the command line writes them.
    QTest::newRow("right-to-left override shown") // NOLINTNEXTLINE(misc-misleading-bidirectional): on purpose
        << U("1\u202e2") << "1" << U("'1\\342\\200\\2562' is not a valid integer value.");
    QTest::newRow("isolates shown") << U("\u2067x\u2069") << "1"
                                    << U("'\\342\\201\\247x\\342\\201\\251' is not a valid integer value.");
    // Controls of a bound are quoted as the command line quotes them: a
    // backslash and three octal digits a byte.
    QTest::newRow("newline first") << "\n12"
                                   << "1" << U("'\\01212' is not a valid integer value.");
    QTest::newRow("tab, escape, DEL") << "1\t2\x1b[m\x7f"
                                      << "1" << U("'1\\0112\\033[m\\177' is not a valid integer value.");
    QTest::newRow("C1 control") << U("\xc2\x9b"
                                     "2J")
                                << "1" << U("'\\302\\2332J' is not a valid integer value.");
    QTest::newRow("cyrillic stays") << U("жук ё") << "1" << U("'жук ё' is not a valid integer value.");
    // A bound in Hebrew: the line stays left to right, led by a mark.
    QTest::newRow("right-to-left bound") << U("שלום") << "1" << U("\u200e'שלום' is not a valid integer value.");
    // Arabic letters are right-to-left of a class of their own.
    QTest::newRow("right-to-left bound, Arabic") << U("سلام") << "1" << U("\u200e'سلام' is not a valid integer value.");
}

void FailureDisplayTest::boxIsFixedAndWideEnoughForItsCaption()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, message);
    if (message == "Out of memory.") {
        // No machine here is short of memory on purpose: the handler fails
        // as the search does when it is.
        form_->Button1->OnClick = [](TObject*) { throw EOutOfMemory(); };
    }
    form_->Edit1->SetContent(text::EditText(lower.toStdString()));
    form_->Edit2->SetContent(text::EditText(upper.toStdString()));
    NextBox box;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, message);

    // The caption in the title font, with a window manager's icon and three
    // buttons beside it (openbox draws minimize and maximize whatever the
    // hints say), fits in the box's width.
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int captionNeeds = title.horizontalAdvance(box.Title) + 4 * title.height();
    QVERIFY2(box.Size.width() >= captionNeeds, qPrintable(QString("%1 < %2").arg(box.Size.width()).arg(captionNeeds)));
    // A fixed dialog: its size cannot change, and its frame offers no
    // minimize or maximize.
    QCOMPARE(box.MinimumSize, box.Size);
    QCOMPARE(box.MaximumSize, box.Size);
    QVERIFY(box.Flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!box.Flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!box.Flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(box.Flags.testFlag(Qt::WindowCloseButtonHint));
}

// ---- the busy cursor ------------------------------------------------------

void FailureDisplayTest::busyCursorWhileHandlerRuns_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("outside"); // an override cursor already up, or kNoOverride
    QTest::newRow("handler succeeds") << false << kNoOverride;
    QTest::newRow("handler fails") << true << kNoOverride;
    // A cursor someone else put up stays up after the handler.
    QTest::newRow("succeeds over another override cursor") << false << int(Qt::CrossCursor);
    QTest::newRow("fails over another override cursor") << true << int(Qt::CrossCursor);
}

void FailureDisplayTest::busyCursorWhileHandlerRuns()
{
    QFETCH(bool, fails);
    QFETCH(int, outside);
    if (outside != kNoOverride)
        QGuiApplication::setOverrideCursor(QCursor(Qt::CursorShape(outside)));

    int during = kNoOverride;
    form_->Button1->OnClick = [&](TObject*) {
        during = OverrideShape();
        if (fails)
            throw ERangeError();
    };
    int withBoxUp = kNoOverride;
    NextBox box([&](QMessageBox*) { withBoxUp = OverrideShape(); });
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const int after = OverrideShape();
    if (outside != kNoOverride)
        QGuiApplication::restoreOverrideCursor();

    QCOMPARE(during, int(Qt::WaitCursor));
    QCOMPARE(box.Seen, fails);
    if (fails)
        QCOMPARE(withBoxUp, outside); // the box comes up with the cursor of before
    QCOMPARE(after, outside);
    QCOMPARE(OverrideShape(), kNoOverride);
}

// ---- a huge bound ---------------------------------------------------------

void FailureDisplayTest::hugeBoundFailsIntoShortBoxAndWindowGoesOn_data()
{
    QTest::addColumn<bool>("intoEdit1");
    QTest::addColumn<QByteArray>("piece");
    // A pasted answer, and Cyrillic text whose code points are two bytes.
    QTest::newRow("answer pasted into a") << true << QByteArray("3; 6; 9; 12; ");
    QTest::newRow("Cyrillic pasted into b") << false << QByteArray("три; ");
}

void FailureDisplayTest::hugeBoundFailsIntoShortBoxAndWindowGoesOn()
{
    QFETCH(bool, intoEdit1);
    QFETCH(QByteArray, piece);
    // 10^8 bytes unless told otherwise, for measuring at other sizes.
    bool ok = false;
    qint64 bytes = qEnvironmentVariableIntValue("MULTIPLES_TEST_HUGE_BOUND_MB", &ok);
    bytes = (ok && bytes > 0 ? bytes : 100) * 1000000;

    std::string huge;
    huge.reserve(static_cast<std::size_t>(bytes));
    while (static_cast<qint64>(huge.size()) + piece.size() <= bytes)
        huge.append(piece.constData(), static_cast<std::size_t>(piece.size()));
    const std::string message = "'" + huge + "' is not a valid integer value";
    // Expected independently of the display's own cutting: Qt decodes both
    // ends, and every code point here is a single UTF-16 unit.
    const QString expected = U(QByteArray::fromStdString(message.substr(0, 2000))).left(150) + kMarker +
                             U(QByteArray::fromStdString(message.substr(message.size() - 2000))).right(150) + ".";

    // Qt's text layout warns for each run of glyphs it cannot cache while it
    // paints such a line; those warnings say nothing about the failure display.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("Unable to allocate space for place-holder glyph")))
            previous(type, context, text);
    });
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previous); });

    TEdit* bound = intoEdit1 ? form_->Edit1 : form_->Edit2;
    form_->Edit1->SetContent(text::EditText("1"));
    form_->Edit2->SetContent(text::EditText("10"));
    QElapsedTimer timer;
    timer.start();
    bound->SetContent(text::EditText(huge));
    const double setTextMs = double(timer.nsecsElapsed()) / 1e6;
    // The edit lays out and paints its whole line, which takes long for such
    // a text; done here, with the focus already where the click puts it, it
    // is not counted as the way to the box.
    form_->Button1->setFocus(Qt::OtherFocusReason);
    timer.restart();
    form_->repaint();
    const double paintMs = double(timer.nsecsElapsed()) / 1e6;

    bool keptWhole = false;
    form_->Button1->OnClick = [&](TObject* sender) {
        try {
            form_->Button1Click(sender);
        } catch (const EConvertError& e) {
            keptWhole = e.Message() == message;
            throw;
        }
    };
    double boxUpMs = 0;
    NextBox box([&](QMessageBox*) { boxUpMs = double(timer.nsecsElapsed()) / 1e6; });
    timer.restart();
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const double clickMs = double(timer.nsecsElapsed()) / 1e6;
    qInfo(
        "%lld bytes into %s: setContent %.1f ms, painting the window %.1f ms, click to box up %.1f ms "
        "(the box polled every 10 ms), click to box closed %.1f ms, peak memory %s",
        static_cast<long long>(huge.size()), intoEdit1 ? "Edit1" : "Edit2", setTextMs, paintMs, boxUpMs, clickMs,
        PeakMemory().constData());

    QVERIFY(box.Seen);
    QVERIFY(keptWhole);
    QCOMPARE(box.Text, expected);
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string());
    QCOMPARE(OverrideShape(), kNoOverride);

    // The window goes on: the huge text is still there, a new search runs.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(bound->Content().Bytes() == huge);
    form_->Button1->OnClick = [this](TObject* sender) { form_->Button1Click(sender); };
    bound->SetContent(text::EditText(intoEdit1 ? "1" : "10"));
    form_->Button1->setFocus(Qt::OtherFocusReason);
    Press(form_.get(), Qt::Key_Space);
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string("3; 6; 9; "));
}

// ---- the window while the box is up --------------------------------------

void FailureDisplayTest::windowBlockedButPaintedAsItIsWhileTheBoxIsUp()
{
    form_->Edit1->SetContent(text::EditText("x"));
    form_->Edit2->SetContent(text::EditText("123"));
    int closeRequests = 0;
    form_->OnClose = [&closeRequests](TObject*) { ++closeRequests; };
    QList<bool> enabledWhileUp;
    int searches = 0;
    form_->Button1->OnClick = [this, &searches](TObject* sender) {
        // Only the first one fails: a second would have no box to wait for.
        if (++searches == 1)
            form_->Button1Click(sender);
    };
    bool stillVisible = false;
    bool closeRefused = false;
    {
        NextBox box([&](QMessageBox*) {
            // Painted as they are: no control is disabled (greyed).
            for (TEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3})
                enabledWhileUp << edit->isEnabled();
            enabledWhileUp << form_->Button1->isEnabled() << form_->isEnabled();
            // But no input reaches the window: a click on the button and
            // keys typed at it through the window system, a close request
            // from the window manager.
            QWindow* window = form_->windowHandle();
            const QPoint button = form_->Button1->mapTo(form_.get(), form_->Button1->rect().center());
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, button);
            Press(form_.get(), Qt::Key_Space);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                              form_->Edit1->mapTo(form_.get(), form_->Edit1->rect().center()));
            Type(form_.get(), "9");
            // Nor a press that comes another way, as a screen reader's.
            form_->Button1->click();
            // QWindow::close goes the way of a window manager's request:
            // through the platform to the window system's close event.
            closeRefused = !window->close();
            QTest::qWait(50);
            stillVisible = form_->isVisible();
        });
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QTRY_VERIFY(box.Seen);
    }
    QCOMPARE(searches, 1); // no second search, no second box
    QCOMPARE(enabledWhileUp, (QList<bool>{true, true, true, true, true}));
    QVERIFY(stillVisible);
    QVERIFY(closeRefused);
    QCOMPARE(closeRequests, 0);
    // After OK everything is as it was, with the texts and the focus where
    // they were.
    QTRY_COMPARE(QApplication::focusWidget(), form_->Button1);
    QCOMPARE(form_->Edit1->Content().Bytes(), std::string("x"));
    QCOMPARE(form_->Edit2->Content().Bytes(), std::string("123"));
    // And the window takes input again.
    Press(form_.get(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), form_->Edit3);
}

MULTIPLES_WINDOW_TEST_MAIN(FailureDisplayTest)
#include "FailureDisplayTest.moc"
