// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditAccessible.h"

#if MULTIPLES_HAVE_DBUS
#include "lineedit/atspi/AccessibilityBus.h"
#endif

#include "lineedit/AccessibleRanges.h"
#include "lineedit/Edit.h"
#include "lineedit/EditQString.h"
#include "runtime/Boundary.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace lineedit {

namespace {

// The edit as assistive technology sees it: an editable text that serves its
// contents by ranges, in UTF-16 offsets as the bridge counts them. On the
// accessibility bus the edit answers its text interfaces itself, in
// characters (AtspiText.h); Qt's bridge uses these ones where that is not
// in place, and for what it says of the edit (its interfaces, its state). Requests
// for a line or the whole text get a window around the offset, so that no
// answer and no event carries a huge text.
//
// Every offset comes from another program and may be any int. As the AT-SPI
// calls define them, an end of -1 means the end of the text for a range to
// read, delete, cut or copy; any other negative offset is refused (the call
// does nothing), and offsets past the end stand for the end.
class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        // Qt's bridge cuts and copies a range through text(start, end),
        // whose answer is cut to a reply's size, and puts that answer on the
        // clipboard: when it does, the clipboard gets the whole range instead.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            QObject::connect(clipboard, &QClipboard::changed, &guard_, [this](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    runtime::Guarded([this] { ClipboardChanged(); });
            });
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        s.multiLine = false;
        return s;
    }

    // Qt's bridge calls every read and edit below: each runs inside the
    // boundary (Guarded), and a read that fails answers nothing.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        QString answer;
        runtime::Guarded([&] {
            if (Edit()->Content().Size() <= lineedit::kContextBytes)
                answer = Edit()->text();
        });
        return answer;
    }

    void setText(QAccessible::Text t, const QString& value) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, value);
            return;
        }
        runtime::Guarded([&] {
            const QByteArray bytes = value.toUtf8();
            Edit()->ReplaceRange(0, Edit()->Content().Size(), lineedit::ViewOf(bytes));
        });
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index != 0 || !Edit()->hasSelectedText())
            return;
        const std::size_t from = std::min(Edit()->CaretByte(), Edit()->AnchorByte());
        const std::size_t to = std::max(Edit()->CaretByte(), Edit()->AnchorByte());
        runtime::Guarded([&] {
            *start = Units(from);
            *end = Units(to);
        });
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            runtime::Guarded([this] { Edit()->deselect(); });
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0 && start >= 0 && end >= 0)
            runtime::Guarded([&] { Edit()->SetSelectionBytes(Bytes(start), Bytes(end)); });
    }
    int cursorPosition() const override
    {
        int position = 0;
        runtime::Guarded([&] { position = Units(Edit()->CaretByte()); });
        return position;
    }
    void setCursorPosition(int position) override
    {
        if (position < 0)
            return;
        runtime::Guarded([&] {
            const std::size_t at = Bytes(position);
            Edit()->SetSelectionBytes(at, at);
        });
    }
    QString text(int start, int end) const override
    {
        QString answer;
        runtime::Guarded([&] { answer = TextOf(start, end); });
        return answer;
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return GuardedRange(start, end,
                            [&] { return lineedit::RangeBefore(Edit()->Content(), Bytes(offset), KindOf(type)); });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return GuardedRange(start, end,
                            [&] { return lineedit::RangeAfter(Edit()->Content(), Bytes(offset), KindOf(type)); });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return GuardedRange(start, end,
                            [&] { return lineedit::RangeAt(Edit()->Content(), Bytes(offset), KindOf(type)); });
    }
    QRect characterRect(int offset) const override
    {
        QRect rect;
        runtime::Guarded([&] { rect = CharacterRect(offset); });
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        int offset = -1;
        runtime::Guarded([&] { offset = OffsetAt(point); });
        return offset;
    }
    void scrollToSubstring(int start, int end) override
    {
        if (start < 0 || end < 0)
            return;
        setCursorPosition(end);
        setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
    int characterCount() const override
    {
        int count = 0;
        runtime::Guarded([&] { count = Units(Edit()->Content().Size()); });
        return count;
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override
    {
        runtime::Guarded([&] { Replace(start, end, QString()); });
    }
    void insertText(int offset, const QString& text) override
    {
        // Qt's bridge makes the string as long as the length its client
        // gave, whatever the text was: a longer one is the text, a NUL and
        // uninitialised memory. A D-Bus string holds no NUL, so the text
        // ends at the first.
        const qsizetype nul = text.indexOf(QChar(u'\0'));
        if (offset >= 0)
            runtime::Guarded([&] { Replace(offset, offset, nul < 0 ? text : text.left(nul)); });
    }
    void replaceText(int start, int end, const QString& text) override
    {
        runtime::Guarded([&] { Replace(start, end, text); });
    }

private:
    // A read of a range by boundaries, inside the boundary: a failure answers
    // no range.
    template <class Find>
    QString GuardedRange(int* start, int* end, Find&& find) const
    {
        QString answer;
        if (!runtime::Guarded([&] { answer = Answer(find(), start, end); }))
            answer = Empty(start, end);
        return answer;
    }

    QString TextOf(int start, int end) const
    {
        const std::optional<Span> span = SpanOf(start, end);
        if (!span)
            return {};
        const text::EditText& t = Edit()->Content();
        const std::size_t to = lineedit::ReplyEnd(t, span->From, span->To);
        QString answer = lineedit::ToQString(t, span->From, to);
        // Cut to a reply's size: kept, in case the bridge puts it on the
        // clipboard (a cut or copy) before the event loop goes on.
        cut_.reset();
        if (to < span->To) {
            cut_ = CutAnswer{answer.constData(), answer.size(), t.Part(span->From, span->To - span->From)};
            if (!forgetCut_) {
                forgetCut_ = true;
                QMetaObject::invokeMethod(
                    &guard_,
                    [this] {
                        forgetCut_ = false;
                        cut_.reset();
                    },
                    Qt::QueuedConnection);
            }
        }
        return answer;
    }
    QRect CharacterRect(int offset) const
    {
        // Qt's bridge asks for every character of a range's extents, in
        // UTF-16 offsets; those out of view have no rectangle, found without
        // a count of the text.
        const auto [from, to] = Edit()->ViewUnits();
        if (offset < 0 || static_cast<std::size_t>(offset) < from || static_cast<std::size_t>(offset) >= to)
            return {};
        return Edit()->CharacterRect(Bytes(offset));
    }
    int OffsetAt(const QPoint& point) const
    {
        // The point in the edit's own coordinates, worked out in 64 bits: the
        // client's coordinates may be any int. Outside the edit, no offset.
        const QPoint origin = Edit()->mapToGlobal(QPoint(0, 0));
        const std::int64_t x = std::int64_t{point.x()} - origin.x();
        const std::int64_t y = std::int64_t{point.y()} - origin.y();
        if (x < 0 || y < 0 || x >= Edit()->width() || y >= Edit()->height())
            return -1;
        return Units(Edit()->PositionAt(QPoint(static_cast<int>(x), static_cast<int>(y))));
    }

    static lineedit::RangeKind KindOf(QAccessible::TextBoundaryType type)
    {
        return type == QAccessible::CharBoundary   ? lineedit::RangeKind::Char
               : type == QAccessible::WordBoundary ? lineedit::RangeKind::Word
                                                   : lineedit::RangeKind::Line;
    }
    QString Answer(const std::optional<lineedit::ByteRange>& range, int* start, int* end) const
    {
        return range ? Range(range->From, range->To, start, end) : Empty(start, end);
    }

    struct Span {
        std::size_t From;
        std::size_t To;
    };
    // An answer of text() cut to a reply's size, and the whole range.
    struct CutAnswer {
        const QChar* Data;
        qsizetype Size;
        text::EditText Whole;
    };

    // The byte range of a client's range; none when refused.
    std::optional<Span> SpanOf(int start, int end) const
    {
        if (start < 0 || end < -1)
            return std::nullopt;
        const std::size_t from = Bytes(start);
        const std::size_t to = end == -1 ? Edit()->Content().Size() : Bytes(end);
        return Span{from, std::max(from, to)};
    }

    // The clipboard changed: when it now holds an answer of text() that
    // was cut (the bridge's cut or copy of a long range), the whole range
    // takes its place.
    void ClipboardChanged()
    {
        if (!cut_)
            return;
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        const QString text = mime != nullptr && mime->hasText() ? mime->text() : QString();
        if (text.constData() != cut_->Data || text.size() != cut_->Size)
            return;
        text::EditText whole = std::move(cut_->Whole);
        cut_.reset();
        Edit()->CopyPart(whole);
    }

    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
    int Units(std::size_t at) const { return lineedit::Units(Edit()->Content(), at); }
    std::size_t Bytes(int units) const
    {
        return Edit()->Content().ByteOffset(static_cast<std::size_t>(std::max(units, 0)));
    }
    QString Range(std::size_t from, std::size_t to, int* start, int* end) const
    {
        *start = Units(from);
        *end = Units(to);
        return lineedit::ToQString(Edit()->Content(), from, to);
    }
    static QString Empty(int* start, int* end)
    {
        *start = *end = -1;
        return {};
    }
    void Replace(int start, int end, const QString& text)
    {
        const std::optional<Span> span = SpanOf(start, end);
        if (!span)
            return;
        const QByteArray bytes = text.toUtf8();
        Edit()->ReplaceRange(span->From, span->To, lineedit::ViewOf(bytes));
    }

    // Ends the clipboard connection with the interface.
    mutable QObject guard_;
    mutable std::optional<CutAnswer> cut_;
    mutable bool forgetCut_ = false;
};

QAccessibleInterface* EditAccessibleFactory(const QString&, QObject* object)
{
    if (auto* edit = qobject_cast<TEdit*>(object))
        return new EditAccessible(edit);
    return nullptr;
}

} // namespace

void InstallEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(EditAccessibleFactory);
#if MULTIPLES_HAVE_DBUS
        KeepAccessibilityBusOpen();
#endif
        return true;
    }();
    (void)installed;
}

} // namespace lineedit
