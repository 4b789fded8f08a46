// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditAccessible.h"

#include "Edit.h"
#include "EditQString.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// The edit as assistive technology sees it: an editable text that serves its
// contents by ranges, in UTF-16 offsets as the bridge counts them. Requests
// for a line or the whole text get a window around the offset, so that no
// answer and no event carries a huge text.
class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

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

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Edit()->Size() <= kContextBytes ? Edit()->text() : QString();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& value) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, value);
            return;
        }
        const QByteArray bytes = value.toUtf8();
        Edit()->ReplaceRange(0, Edit()->Size(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index != 0 || !Edit()->hasSelectedText())
            return;
        const std::size_t from = std::min(Edit()->CaretByte(), Edit()->AnchorByte());
        const std::size_t to = std::max(Edit()->CaretByte(), Edit()->AnchorByte());
        *start = Units(from);
        *end = Units(to);
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            Edit()->SetSelectionBytes(Bytes(start), Bytes(end));
    }
    int cursorPosition() const override { return Units(Edit()->CaretByte()); }
    void setCursorPosition(int position) override
    {
        const std::size_t at = Bytes(position);
        Edit()->SetSelectionBytes(at, at);
    }
    QString text(int start, int end) const override
    {
        const EditText& t = Edit()->Content();
        const std::size_t from = Bytes(start);
        const std::size_t to = end < 0 ? t.Size() : Bytes(end);
        if (to <= from)
            return {};
        return ToQString(t, from, std::min(to, t.BoundaryAtOrBefore(from + kMostReply)));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const EditText& t = Edit()->Content();
        const std::size_t at = Bytes(offset);
        if (at == 0 || (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary))
            return Empty(start, end);
        std::size_t from = t.PreviousBoundary(at);
        std::size_t to = at;
        if (type == QAccessible::WordBoundary) {
            // The word before the one that holds the offset, as textAfterOffset
            // gives the one after it; at the end, the last word.
            if (at < t.Size()) {
                t.WordAround(at, from, to);
                if (from == 0)
                    return Empty(start, end);
                from = t.PreviousBoundary(from);
            }
            t.WordAround(from, from, to);
        }
        return Range(from, std::min(to, at), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const EditText& t = Edit()->Content();
        std::size_t from = Bytes(offset);
        if (from >= t.Size() || (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary))
            return Empty(start, end);
        std::size_t to = t.NextBoundary(from);
        if (type == QAccessible::WordBoundary) {
            std::size_t wordFrom = 0;
            t.WordAround(from, wordFrom, to);
            if (to >= t.Size())
                return Empty(start, end);
            from = to;
            t.WordAround(from, wordFrom, to);
        } else {
            from = to;
            if (from >= t.Size())
                return Empty(start, end);
            to = t.NextBoundary(from);
        }
        return Range(from, to, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const EditText& t = Edit()->Content();
        const std::size_t at = Bytes(offset);
        switch (type) {
        case QAccessible::CharBoundary:
            if (at >= t.Size())
                return Empty(start, end);
            return Range(at, t.NextBoundary(at), start, end);
        case QAccessible::WordBoundary: {
            // The word is looked for in a window of a reply's size around
            // the offset: one longer than that (a single long token) comes
            // as the window, as a line does, without a scan of all of it.
            const std::size_t windowFrom = t.BoundaryAtOrBefore(at > kMostReply / 2 ? at - kMostReply / 2 : 0);
            const std::size_t windowTo = t.BoundaryAtOrBefore(std::min(t.Size(), windowFrom + kMostReply));
            const EditText window = t.Part(windowFrom, windowTo - windowFrom);
            std::size_t from = 0;
            std::size_t to = 0;
            window.WordAround(at - windowFrom, from, to);
            return Range(windowFrom + from, windowFrom + to, start, end);
        }
        default: {
            // The line is the whole text: a window of it around the offset.
            const std::size_t from = t.BoundaryAtOrBefore(at > kMostReply / 2 ? at - kMostReply / 2 : 0);
            const std::size_t to = t.BoundaryAtOrBefore(std::min(t.Size(), from + kMostReply));
            return Range(from, to == from ? t.Size() : to, start, end);
        }
        }
    }
    QRect characterRect(int offset) const override { return Edit()->CharacterRect(Bytes(offset)); }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Units(Edit()->PositionAt(Edit()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        setCursorPosition(end);
        setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
    int characterCount() const override { return Units(Edit()->Size()); }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { Replace(start, end, QString()); }
    void insertText(int offset, const QString& text) override { Replace(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { Replace(start, end, text); }

private:
    // A reply carries at most this many bytes of text.
    static constexpr std::size_t kMostReply = 1U << 20;

    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
    int Units(std::size_t at) const
    {
        return ::Units(Edit()->Content(), at);
    }
    std::size_t Bytes(int units) const
    {
        return Edit()->Content().ByteOffset(static_cast<std::size_t>(std::max(units, 0)));
    }
    QString Range(std::size_t from, std::size_t to, int* start, int* end) const
    {
        *start = Units(from);
        *end = Units(to);
        return ToQString(Edit()->Content(), from, to);
    }
    static QString Empty(int* start, int* end)
    {
        *start = *end = -1;
        return {};
    }
    void Replace(int start, int end, const QString& text)
    {
        const std::size_t from = Bytes(start);
        const std::size_t to = end < 0 ? Edit()->Size() : Bytes(end);
        const QByteArray bytes = text.toUtf8();
        Edit()->ReplaceRange(from, std::max(from, to), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
};

QAccessibleInterface* EditAccessibleFactory(const QString&, QObject* object)
{
    if (auto* edit = dynamic_cast<TEdit*>(object))
        return new EditAccessible(edit);
    return nullptr;
}

} // namespace

void InstallEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(EditAccessibleFactory);
        return true;
    }();
    (void)installed;
}
