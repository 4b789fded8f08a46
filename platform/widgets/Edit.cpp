// The one-line edit: a text engine of its own over EditText, drawn with the
// style's line-edit frame and colours. Only the characters in view are ever
// turned into a QString and laid out, so no action costs time in the length
// of the text.

#include "Controls.h"

#include "Application.h"
#include "Memory.h"
#include "X11Selection.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

namespace {

// Inside margins of the text, as the style's own line edits have them.
constexpr int kHorizontalMargin = 2;
// At most this many characters are laid out for the view, whatever the
// widget's width: enough for any screen, and a bound when characters are
// zero-width.
constexpr std::size_t kMostCharactersInView = 4096;
// Texts handed to the input method, to accessibility events and to the
// context of a short query are cut to about this many bytes around the caret
// or the change.
constexpr std::size_t kContextBytes = 1024;
// The interval of the automatic scrolling while the mouse drags a selection
// past an end of the field.
constexpr int kDragScrollMs = 50;

// Subtracting the smaller from the larger keeps the unsigned result from wrapping: for 3 and 5 it
// gives 2 in either order.
constexpr std::size_t Distance(std::size_t a, std::size_t b) noexcept
{
    return a > b ? a - b : b - a;
}

// A text position as Qt's text interfaces count it: UTF-16 units, in an int.
int Units(const EditText& text, std::size_t at)
{
    // An offset beyond the range of an int is clamped to its maximum, so a very long text yields a
    // large position rather than a negative one.
    return static_cast<int>(std::min<std::size_t>(text.Utf16Offset(at), std::numeric_limits<int>::max()));
}

// How many characters to lay out so that they surely fill `width` pixels,
// even were every one narrow.
std::size_t CharactersToFill(int width)
{
    // Reckons two pixels to a character and adds 16 to spare: 200 pixels ask for 116 characters. A
    // zero or negative width counts as 1 and asks for 16, and from 8160 pixels on the answer stays
    // at 4096.
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(width, 1)) / 2 + 16, kMostCharactersInView);
}

// A code point above U+FFFF takes two UTF-16 units, so U+1F600 is appended as D83D DE00. Callers
// that count units must count it as two.
void AppendCodePoint(QString& out, char32_t code)
{
    if (code >= 0x10000) {
        out.append(QChar::highSurrogate(code));
        out.append(QChar::lowSurrogate(code));
    } else {
        out.append(QChar(static_cast<char16_t>(code)));
    }
}

// Bytes [from, to) of `text` (boundaries) as a QString, each character as the
// edit shows it; `byteOfUnit`, when given, receives the byte offset of every
// UTF-16 unit and one past the end.
QString ToQString(const EditText& text, std::size_t from, std::size_t to, std::vector<std::size_t>* byteOfUnit = nullptr)
{
    QString out;
    // UTF-8 takes at least as many bytes as UTF-16 takes units, so the byte count is enough room.
    // The reservation stops at about a million units; a longer result grows as it is filled.
    out.reserve(static_cast<qsizetype>(std::min<std::size_t>(to - from, 1U << 20)));
    for (std::size_t at = from; at < to;) {
        const std::size_t length = text.CharLengthAt(at);
        const char32_t code = text.CodePointAt(at);
        // Both halves of a surrogate pair get the byte offset of the one character they form. For
        // a one-byte letter, a four-byte character and another letter, starting at byte 0, the
        // table becomes 0, 1, 1, 5 and then the end, 6.
        if (byteOfUnit != nullptr) {
            byteOfUnit->push_back(at);
            if (code >= 0x10000)
                byteOfUnit->push_back(at);
        }
        AppendCodePoint(out, code);
        at += length;
    }
    // The closing entry makes the table one longer than the string, so the position after the last
    // character can be looked up too, and even an empty range leaves one entry.
    if (byteOfUnit != nullptr)
        byteOfUnit->push_back(to);
    return out;
}

// Bytes of a text to insert: one line, as a one-line field holds it. A text
// with line breaks keeps what comes before the first one.
std::string_view FirstLine(std::string_view bytes)
{
    // For "ab\r\ncd" the result is "ab"; a text that begins with a line break gives an empty view.
    // The result points into the caller's bytes, which must outlive it.
    const std::size_t end = bytes.find_first_of("\r\n");
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// What the edit puts on the clipboard: a copy of the selected part that
// shares the field's buffers, turned into bytes only when someone asks for
// them. Its offer is plain text in UTF-8; no UTF-16 copy of it is ever made.
class EditMimeData final : public QMimeData {
public:
    // The text is held by value, so what was copied stays as it was when the field is edited
    // afterwards or destroyed.
    explicit EditMimeData(EditText text) : text_(std::move(text)) {}

    // Lets PasteFrom take the text over directly when it finds that the clipboard holds an object
    // of this class, with no conversion to bytes and back.
    const EditText& Text() const noexcept { return text_; }

    QStringList formats() const override
    {
        return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
    }

    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    // Both offered formats get the same UTF-8 bytes. The array is built anew at each request and
    // is not kept here, so a large selection costs its full size each time it is asked for.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (!hasFormat(mimeType))
            return {};
        // The array starts uninitialized because the copy below fills it. That relies on the runs
        // adding up to exactly Size() bytes.
        QByteArray bytes(static_cast<qsizetype>(text_.Size()), Qt::Uninitialized);
        char* write = bytes.data();
        // A large copy is mostly the cost of fresh pages: have them on huge
        // pages, faulted in from several threads, before copying.
        if (text_.Size() >= kHugePageSize) {
            AdviseHugePages(write, text_.Size());
            PrefaultPages(write, text_.Size());
        }
        // The write pointer moves on by the length of each run, so the pieces end up side by side
        // in the order they are visited.
        text_.ForEachRun(0, text_.Size(), [&](std::string_view run) {
            std::memcpy(write, run.data(), run.size());
            write += run.size();
            return true;
        });
        return bytes;
    }

private:
    EditText text_;
};

} // namespace

// ---- the text in view ------------------------------------------------------

struct TEdit::View {
    // From and To are byte offsets into the edit's text, both on character boundaries. The layout
    // holds just the characters between them, so anything outside this range must be handled
    // before asking for a unit or an x.
    std::size_t From = 0;
    std::size_t To = 0;
    // Turns a unit of the layout's string into a byte offset of the text. It is sorted and ends
    // with To, which is what lets UnitOf search it by halves.
    std::vector<std::size_t> ByteOfUnit;
    QTextLayout Layout;
    // Where the input method's composition sits in the layout, in units, or
    // -1 when there is none in view.
    int PreeditAt = -1;

    // Finds the first unit of the character at a byte offset: in the table 0, 1, 1, 5, 6 byte 1
    // gives unit 1 and byte 5 gives unit 3. The offset must lie within From and To, since one past
    // To would give a unit beyond the end of the string.
    int UnitOf(std::size_t at) const
    {
        const auto it = std::lower_bound(ByteOfUnit.begin(), ByteOfUnit.end(), at);
        return static_cast<int>(it - ByteOfUnit.begin());
    }
    // Pixels from the left end of the laid-out line, not from the widget's edge; callers add the
    // left of LineRect().
    qreal X(int unit) const { return Layout.lineAt(0).cursorToX(unit); }
    qreal Width() const { return Layout.lineAt(0).naturalTextWidth(); }
};

namespace {

// Lays out `text` in `font` as one line, with no wrapping.
void LayOut(QTextLayout& layout, const QString& text, const QFont& font, int preeditAt, const QString& preedit)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the shaped glyphs after the layout has ended, since the same layout is then asked for
    // many cursor positions and drawn.
    layout.setCacheEnabled(true);
    // Composition text is laid into the line at the given unit without being part of the layout's
    // text. With no composition the area is cleared explicitly.
    if (preeditAt >= 0 && !preedit.isEmpty())
        layout.setPreeditArea(preeditAt, preedit);
    else
        layout.setPreeditArea(-1, QString());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

} // namespace

// ---- accessibility ---------------------------------------------------------

namespace {

// The edit as assistive technology sees it: an editable text that serves its
// contents by ranges, in UTF-16 offsets as the bridge counts them. Requests
// for a line or the whole text get a window around the offset, so that no
// answer and no event carries a huge text.
class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    // Made by EditAccessibleFactory for a TEdit. It keeps no text or positions of its own: each
    // answer is worked out from the edit at the time of the request.
    explicit EditAccessible(TEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // With several base classes each interface sits at its own address inside the object. The cast
    // to the exact base has to come before the conversion to void*, or the caller would use the
    // wrong part of the object.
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

    // A value of more than 1024 bytes is answered with an empty string; clients then get the
    // contents through the text interface, by ranges.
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
        // The byte array is a named local because the view passed on points into it and must stay
        // valid for the whole call. Going through ReplaceRange makes the change one that can be
        // undone, unlike SetText, which drops the undo step.
        const QByteArray bytes = value.toUtf8();
        Edit()->ReplaceRange(0, Edit()->Size(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // There is at most one selection, with index 0. For another index, or with nothing
        // selected, the caller gets the range 0 to 0.
        if (index != 0 || !Edit()->hasSelectedText())
            return;
        // The caret may stand before the anchor after a selection made backwards, so the two are
        // put in order first.
        const std::size_t from = std::min(Edit()->CaretByte(), Edit()->AnchorByte());
        const std::size_t to = std::max(Edit()->CaretByte(), Edit()->AnchorByte());
        *start = Units(from);
        *end = Units(to);
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Clears the selection and leaves the caret where it is; an index other than 0 is ignored.
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        // The start becomes the anchor and the end the caret, so the view scrolls to the end of
        // the requested range.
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
        // A negative end stands for the end of the text. The reply is cut at a character boundary
        // within kMostReply, so a client asking for a huge range has to go on with further
        // requests.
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
        // Before the first character there is nothing to return. Boundaries other than character
        // and word are answered as having no text here.
        if (at == 0 || (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary))
            return Empty(start, end);
        // Starts from the character just before the offset and, for a word, widens to the word
        // around it. The end is then held at the offset: with a word at bytes 6 to 11 and offset
        // 8, the reply covers 6 to 8.
        std::size_t from = t.PreviousBoundary(at);
        std::size_t to = at;
        if (type == QAccessible::WordBoundary)
            t.WordAround(from, from, to);
        return Range(from, std::min(to, at), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const EditText& t = Edit()->Content();
        std::size_t from = Bytes(offset);
        if (from >= t.Size() || (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary))
            return Empty(start, end);
        std::size_t to = t.NextBoundary(from);
        // The word at the offset is skipped first and the reply is the word that begins where it
        // ends. When the first one reaches the end of the text there is no next word.
        if (type == QAccessible::WordBoundary) {
            std::size_t wordFrom = 0;
            t.WordAround(from, wordFrom, to);
            if (to >= t.Size())
                return Empty(start, end);
            from = to;
            t.WordAround(from, wordFrom, to);
        } else {
            // The reply is the character after the one at the offset, so at the last character
            // there is none.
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
        // A character at the end of the text does not exist and gives the empty answer, while a
        // word request there is still passed to WordAround.
        switch (type) {
        case QAccessible::CharBoundary:
            if (at >= t.Size())
                return Empty(start, end);
            return Range(at, t.NextBoundary(at), start, end);
        case QAccessible::WordBoundary: {
            std::size_t from = 0;
            std::size_t to = 0;
            t.WordAround(at, from, to);
            return Range(from, to, start, end);
        }
        default: {
            // The line is the whole text: a window of it around the offset.
            const std::size_t from = t.BoundaryAtOrBefore(at > kMostReply / 2 ? at - kMostReply / 2 : 0);
            // The window begins half of kMostReply before the offset. At byte 2,000,000 of a
            // longer one-byte text it runs from 1,475,712 to 2,524,288; near the start of the text
            // it begins at 0.
            const std::size_t to = t.BoundaryAtOrBefore(std::min(t.Size(), from + kMostReply));
            return Range(from, to == from ? t.Size() : to, start, end);
        }
        }
    }
    // The rectangle is in screen coordinates, and empty when the character is not in view.
    QRect characterRect(int offset) const override { return Edit()->CharacterRect(Bytes(offset)); }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Units(Edit()->PositionAt(Edit()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        // Scrolling follows the caret, so the end is brought into view first and the start second.
        // When both do not fit at once the start wins, and the caret stays there.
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

    // The cast needs no check because the factory creates this class just for objects it has
    // already found to be a TEdit.
    TEdit* Edit() const { return static_cast<TEdit*>(widget()); }
    int Units(std::size_t at) const
    {
        return ::Units(Edit()->Content(), at);
    }
    // Negative offsets count as 0. Every offset from a client passes through here or is checked
    // for a negative end first, since the edit itself works in bytes.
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
    // A range of -1 to -1 tells the client that there is no such piece of text, as distinct from
    // an empty piece at a real position.
    static QString Empty(int* start, int* end)
    {
        *start = *end = -1;
        return {};
    }
    void Replace(int start, int end, const QString& text)
    {
        // Both ends are turned into bytes before anything changes. A negative end reaches to the
        // end of the text, and an end before the start is raised to it, which makes the call an
        // insertion at the start.
        const std::size_t from = Bytes(start);
        const std::size_t to = end < 0 ? Edit()->Size() : Bytes(end);
        const QByteArray bytes = text.toUtf8();
        Edit()->ReplaceRange(from, std::max(from, to), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
};

QAccessibleInterface* EditAccessibleFactory(const QString&, QObject* object)
{
    // Qt calls the factory for objects of other classes as well. Returning null for them leaves
    // them to the other factories.
    if (auto* edit = dynamic_cast<TEdit*>(object))
        return new EditAccessible(edit);
    return nullptr;
}

// A piece of text for an accessibility event: the bytes [from, to) when
// short, else a window at their start. The event's own length is what
// assistive technology reads; the whole text is always there by ranges.
QString EventText(const EditText& text, std::size_t from, std::size_t to)
{
    // The cut falls on a character boundary, so the event does not carry a broken character. For
    // ten thousand bytes removed, the event tells of about the first 1024.
    return ToQString(text, from, std::min(to, text.BoundaryAtOrBefore(from + kContextBytes)));
}

} // namespace

// ---- the edit --------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QWidget(parent)
{
    // A function-local static runs its initializer once, so the factory is installed with the
    // first edit made and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(EditAccessibleFactory);
        return true;
    }();
    (void)accessibleInstalled;

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here because View is complete only in this file, and destroying the edit destroys the
// cached view.
TEdit::~TEdit() = default;

std::string TEdit::Text() const
{
    return text_.Str();
}

void TEdit::SetText(std::string text)
{
    // Setting the text it already has changes nothing: caret, selection, undo step and modified
    // mark stay, and no signal is sent.
    if (text_.Equals(text))
        return;
    const bool announce = QAccessible::isActive();
    QString removed;
    // Taken before the text is replaced, as the accessibility event has to tell what was there.
    // With no assistive technology running, this work is skipped.
    if (announce)
        removed = EventText(text_, 0, text_.Size());
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // The old text goes first, so that the two are never held at once beyond
    // what the undo step or the clipboard still share.
    text_ = EditText();
    // A snapshot of the earlier text would otherwise survive, and undo would bring back a text the
    // program has replaced.
    undo_.reset();
    text_ = EditText(std::move(text));
    // Old offsets may lie beyond the new text or inside one of its characters, so all three
    // positions return to 0, which is valid in any text.
    caret_ = anchor_ = viewStart_ = 0;
    modified_ = false;
    WholeTextChanged(removed, oldCaret, oldAnchor);
}

void TEdit::WholeTextChanged(const QString& removed, std::size_t oldCaret, std::size_t oldAnchor)
{
    // The shared tail of SetText and undo. The next keystroke must start a new undo step, because
    // the snapshot no longer belongs to a run of typing.
    lastEdit_ = EditKind::Other;
    // The cached view is recognized by its start alone. After a change of text the start may well
    // be the same, so without this reset the old characters would stay on screen.
    view_.reset();
    ScrollToCaret();
    update();
    emit textChanged();
    if (QAccessible::isActive()) {
        // One update event at offset 0 replaces separate removal and insertion events, with each
        // text cut to a window by EventText.
        QAccessibleTextUpdateEvent event(this, 0, removed, EventText(text_, 0, text_.Size()));
        QAccessible::updateAccessibility(&event);
    }
    SelectionMoved(oldCaret, oldAnchor);
}

void TEdit::FitHeightToFont()
{
    // The width is left as it is; the height is that of the text in the current font plus 8
    // pixels, so this must be called again after a change of font.
    resize(width(), TextHeightOf(font()) + 8);
}

// ---- line-edit calls -------------------------------------------------------

QString TEdit::text() const
{
    return ToQString(text_, 0, text_.Size());
}

void TEdit::setText(const QString& text)
{
    // The string becomes UTF-8 here, the form the engine stores, and the rules of SetText apply,
    // including doing nothing for an equal text.
    SetText(text.toStdString());
}

QString TEdit::selectedText() const
{
    return ToQString(text_, std::min(caret_, anchor_), std::max(caret_, anchor_));
}

int TEdit::selectionStart() const
{
    // With nothing selected the answer is -1, which cannot be confused with a selection at the
    // start. Otherwise it is the left edge in UTF-16 units: after a single four-byte character,
    // byte 4 is position 2.
    if (!hasSelectedText())
        return -1;
    return static_cast<int>(text_.Utf16Offset(std::min(caret_, anchor_)));
}

int TEdit::cursorPosition() const
{
    return static_cast<int>(text_.Utf16Offset(caret_));
}

void TEdit::setCursorPosition(int position)
{
    // A negative position goes to the start. The given units are turned into bytes, and the anchor
    // follows the caret, so any selection ends.
    const std::size_t at = text_.ByteOffset(static_cast<std::size_t>(std::max(position, 0)));
    SetSelectionBytes(at, at);
}

void TEdit::setSelection(int start, int length)
{
    // A negative length puts the caret before the anchor: start 5 with length -3 gives anchor 5
    // and caret 2. An end before the text is held at 0.
    const auto from = static_cast<std::size_t>(std::max(start, 0));
    const auto to = static_cast<std::size_t>(std::max(0, start + length));
    SetSelectionBytes(text_.ByteOffset(from), text_.ByteOffset(to));
}

void TEdit::selectAll()
{
    SetSelectionBytes(0, text_.Size());
}

void TEdit::deselect()
{
    SetSelectionBytes(caret_, caret_);
}

void TEdit::SetSelectionBytes(std::size_t anchor, std::size_t caret)
{
    // The earlier positions are kept so that SelectionMoved can tell what changed and which
    // signals to send.
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // Offsets inside a character move back to its start, so callers may pass unchecked ones. The
    // rest of the class relies on caret and anchor being boundaries.
    anchor_ = text_.BoundaryAtOrBefore(anchor);
    caret_ = text_.BoundaryAtOrBefore(caret);
    // Ends the current run of typing or erasing, then scrolls before the signals go out, so that
    // their receivers find the view already settled.
    ResetTyping();
    ScrollToCaret();
    SelectionMoved(oldCaret, oldAnchor);
}

// ---- editing ---------------------------------------------------------------

void TEdit::MoveCaret(std::size_t to, bool extend)
{
    // Unlike SetSelectionBytes this takes the position as given, so it must already be a character
    // boundary. With `extend` the anchor stays and the text between the two is selected.
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = to;
    if (!extend)
        anchor_ = to;
    ResetTyping();
    ScrollToCaret();
    SelectionMoved(oldCaret, oldAnchor);
}

void TEdit::SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor)
{
    // Nothing is emitted or repainted when both ends are where they were, for instance on Home
    // with the caret at the start and no selection.
    if (caret_ == oldCaret && anchor_ == oldAnchor)
        return;
    RestartBlink();
    update();
    if (caret_ != oldCaret) {
        emit cursorPositionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(this, Units(text_, caret_));
            QAccessible::updateAccessibility(&event);
        }
    }
    // A change counts for the selection if there was one before or there is one now. Clearing a
    // selection is thus announced, while moving a plain caret is not.
    const bool hadSelection = oldCaret != oldAnchor;
    if (hadSelection || hasSelectedText()) {
        emit selectionChanged();
        if (QAccessible::isActive()) {
            QAccessibleTextSelectionEvent event(this, Units(text_, std::min(caret_, anchor_)),
                                                Units(text_, std::max(caret_, anchor_)));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TEdit::BeginEdit(EditKind kind)
{
    // A run of typing, or of erasing, is one step to undo, as long as the
    // caret has not been moved in between.
    if (kind != EditKind::Other && lastEdit_ == kind && !hasSelectedText())
        return;
    // Must be taken before the text changes. Typing "abc" stores a snapshot before the "a" and not
    // before "b" or "c", so one undo removes all three. Typing over a selection starts a new step.
    undo_ = std::make_unique<Snapshot>(Snapshot{text_, caret_, anchor_});
    lastEdit_ = kind;
}

void TEdit::Apply(std::size_t from, std::size_t to, std::string_view bytes, const EditText* text, EditKind kind)
{
    // Every edit but SetText and undo ends here. The new content comes from `text` when it is
    // given and from `bytes` otherwise; `from` and `to` must be boundaries in order. Replacing
    // nothing with nothing returns before a snapshot is taken, so it costs no undo step.
    const std::size_t inserted = text != nullptr ? text->Size() : bytes.size();
    if (from == to && inserted == 0)
        return;
    BeginEdit(kind);
    const bool announce = QAccessible::isActive();
    int unitFrom = 0;
    QString removed;
    // The offset and the removed text are read before the replacement, since afterwards those
    // bytes are gone. The same offset serves the insertion, because nothing before it changes.
    if (announce) {
        unitFrom = Units(text_, from);
        removed = EventText(text_, from, to);
    }
    // Remembered now because the caret and the anchor are about to be joined, after which the
    // selection can no longer be detected.
    const bool hadSelection = hasSelectedText();
    if (text != nullptr)
        text_.Replace(from, to - from, *text);
    else
        text_.Replace(from, to - from, bytes);
    // The caret goes behind the inserted text. Rounding back keeps it on a boundary even when the
    // inserted bytes end in the middle of a character.
    caret_ = anchor_ = text_.BoundaryAtOrBefore(from + inserted);
    lastEdit_ = kind;
    modified_ = true;
    // The start of the view may be unchanged while its characters are not, so the cache must go
    // before ScrollToCaret measures anything.
    view_.reset();
    ScrollToCaret();
    RestartBlink();
    update();
    emit textChanged();
    // Sent for every edit, even one such as Delete that leaves the caret at the same offset.
    emit cursorPositionChanged();
    if (hadSelection)
        emit selectionChanged();
    if (announce) {
        // Removal is reported before insertion, both at the same offset: putting "do" over "cat"
        // at 5 is told as "cat" removed at 5, then "do" inserted at 5.
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, unitFrom, removed);
            QAccessible::updateAccessibility(&event);
        }
        if (inserted > 0) {
            QAccessibleTextInsertEvent event(this, unitFrom, EventText(text_, from, from + inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TEdit::ReplaceSelection(std::string_view bytes, EditKind kind)
{
    // With no selection the range is empty and the bytes are inserted at the caret; with empty
    // bytes the selection is just removed.
    Apply(std::min(caret_, anchor_), std::max(caret_, anchor_), bytes, nullptr, kind);
}

void TEdit::EraseTo(std::size_t to)
{
    // A selection takes precedence and `to` is then ignored. Otherwise `to` may lie on either side
    // of the caret. If it equals the caret, as when there is nothing left to erase, Apply does
    // nothing.
    if (hasSelectedText())
        ReplaceSelection({}, EditKind::Other);
    else
        Apply(std::min(caret_, to), std::max(caret_, to), {}, nullptr, EditKind::Erasing);
}

void TEdit::ReplaceRange(std::size_t from, std::size_t to, std::string_view with)
{
    // The start is rounded to a boundary first and the end is then kept from falling before it,
    // which gives Apply the ordered range it needs. The change is an undo step of its own, not
    // joined to typing before or after.
    from = text_.BoundaryAtOrBefore(from);
    to = text_.BoundaryAtOrBefore(std::max(from, to));
    ResetTyping();
    Apply(from, to, with, nullptr, EditKind::Other);
}

void TEdit::undo()
{
    if (undo_ == nullptr)
        return;
    // One step, as a classic edit keeps it: undoing again brings the edit back.
    const bool announce = QAccessible::isActive();
    // The whole text is about to be replaced, so its beginning is saved for the update event while
    // it is still there.
    QString removed;
    if (announce)
        removed = EventText(text_, 0, text_.Size());
    // The present state is set aside first and then stored as the new snapshot, which makes undo a
    // swap. From "ab" with "a" stored, the text becomes "a" and "ab" is stored; a second undo
    // swaps them back.
    Snapshot current{text_, caret_, anchor_};
    text_ = undo_->Text;
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // The restored caret and anchor were saved together with the restored text, so they are valid
    // in it.
    caret_ = undo_->Caret;
    anchor_ = undo_->Anchor;
    *undo_ = std::move(current);
    modified_ = true;
    WholeTextChanged(removed, oldCaret, oldAnchor);
}

void TEdit::cut()
{
    if (!hasSelectedText())
        return;
    // The copy must come first, as it reads the selection that the next call removes.
    copy();
    ReplaceSelection({}, EditKind::Other);
}

void TEdit::copy() const
{
    if (hasSelectedText())
        CopyTo(QClipboard::Clipboard);
}

void TEdit::paste()
{
    PasteFrom(QClipboard::Clipboard);
}

void TEdit::del()
{
    // Acts on a selection alone. Erasing the character after the caret is the work of the Delete
    // key, through EraseTo.
    if (hasSelectedText())
        ReplaceSelection({}, EditKind::Other);
}

void TEdit::CopyTo(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The mouse selection exists just on some platforms. Elsewhere a request for it is dropped, so
    // the mouse handlers can call this without checking.
    if (clipboard == nullptr || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    const std::size_t from = std::min(caret_, anchor_);
    EditText part = text_.Part(from, std::max(caret_, anchor_) - from);
    // On X11 the program answers other programs' requests itself; Qt's
    // clipboard is used where that is not available.
    if (X11Selection* x11 = X11Selection::Instance(); x11 != nullptr && x11->Offer(mode, part))
        return;
    // The clipboard takes ownership of the object. It is made when the X11 offer is not available
    // or not accepted, and `part` is still whole at this point.
    clipboard->setMimeData(new EditMimeData(std::move(part)), mode);
}

void TEdit::PasteFrom(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    // Breaks the run of typing, so that letters typed after the paste are undone separately from
    // it.
    ResetTyping();
    // What this program copied is taken over as it is, without a copy.
    if (X11Selection* x11 = X11Selection::Instance()) {
        if (const std::optional<EditText> offered = x11->Offered(mode)) {
            Apply(std::min(caret_, anchor_), std::max(caret_, anchor_), {}, &*offered, EditKind::Other);
            return;
        }
    }
    // The sources are tried from the cheapest up: a text this program offers itself, then its own
    // object on Qt's clipboard, then bytes from elsewhere. Just the last of these is cut by
    // FirstLine.
    const QMimeData* mime = clipboard->mimeData(mode);
    if (mime == nullptr)
        return;
    if (const auto* own = dynamic_cast<const EditMimeData*>(mime)) {
        const EditText text = own->Text();
        Apply(std::min(caret_, anchor_), std::max(caret_, anchor_), {}, &text, EditKind::Other);
        return;
    }
    QByteArray bytes;
    // UTF-8 is asked for first because it can be inserted as it comes; the general text form has
    // to pass through a QString.
    if (mime->hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        bytes = mime->data(QStringLiteral("text/plain;charset=utf-8"));
    else if (mime->hasText())
        bytes = mime->text().toUtf8();
    const std::string_view line = FirstLine(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // An empty text pasted over a selection removes it. With neither text nor selection there is
    // nothing to do.
    if (!line.empty() || hasSelectedText())
        ReplaceSelection(line, EditKind::Other);
}

// ---- the view --------------------------------------------------------------

QStyleOptionFrame TEdit::PanelOption() const
{
    // The frame of a line edit, as the style draws its own.
    QStyleOptionFrame panel;
    // initFrom fills in the state, palette and direction of the widget. The rectangle is set
    // afterwards because it would otherwise cover the whole widget and not just its contents.
    // LineRect and paintEvent both use this option, so text and frame agree.
    panel.initFrom(this);
    panel.rect = contentsRect();
    panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
    return panel;
}

QRect TEdit::LineRect() const
{
    const QStyleOptionFrame panel = PanelOption();
    // The style decides how much of the frame's inside is for text; the margins are taken from
    // that on both sides. The line has the height of the font, not of the field.
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    // Centres the line, with an odd spare pixel going above it: 21 pixels of room for a 16-pixel
    // font leave 3 above and 2 below.
    const int top = r.y() + (r.height() - height + 1) / 2;
    return {r.x() + kHorizontalMargin, top, r.width() - 2 * kHorizontalMargin, height};
}

const TEdit::View& TEdit::CurrentView() const
{
    // The view is rebuilt when its start has moved. Changes of text, font, width or composition
    // are not noticed here, so whoever makes one must reset view_ first. The returned reference
    // lasts until the next reset or rebuild.
    if (view_ != nullptr && view_->From == viewStart_)
        return *view_;
    auto view = std::make_unique<View>();
    view->From = viewStart_;
    // The characters are counted off from the start of the view up to what the width can need, so
    // the cost does not depend on how much text follows.
    const std::size_t wanted = CharactersToFill(LineRect().width());
    std::size_t to = viewStart_;
    for (std::size_t n = 0; n < wanted && to < text_.Size(); ++n)
        to = text_.NextBoundary(to);
    view->To = to;
    const QString shown = ToQString(text_, viewStart_, to, &view->ByteOfUnit);
    // The composition is laid out at the caret, and just when the caret is in view, both ends
    // included. PreeditAt stays -1 otherwise.
    if (!preedit_.isEmpty() && caret_ >= viewStart_ && caret_ <= to)
        view->PreeditAt = view->UnitOf(caret_);
    LayOut(view->Layout, shown, font(), view->PreeditAt, preedit_);
    view_ = std::move(view);
    return *view_;
}

int TEdit::XOf(std::size_t at) const
{
    // The result is relative to the left of the line. A position before the view gives -1, and one
    // after it gives a value just past the right edge, so neither is looked up in the table.
    const View& view = CurrentView();
    if (at < view.From)
        return -1;
    if (at > view.To)
        return LineRect().width() + 1;
    return static_cast<int>(view.X(view.UnitOf(at)));
}

std::size_t TEdit::HitTest(int x) const
{
    const View& view = CurrentView();
    const int local = x - LineRect().x();
    // Right of the last laid-out character, with more text following, the answer is the end of the
    // view; otherwise the layout finds the nearest gap between characters.
    if (local > view.Width() && view.To < text_.Size())
        return view.To;
    const int unit = view.Layout.lineAt(0).xToCursor(local, QTextLine::CursorBetweenCharacters);
    // Keeps the index inside the table, which has at least its end entry. This also covers the
    // units of a composition, which the layout has but the table does not.
    const auto index = static_cast<std::size_t>(std::clamp(unit, 0, static_cast<int>(view.ByteOfUnit.size()) - 1));
    return view.ByteOfUnit[index];
}

std::size_t TEdit::StartShowingUpTo(std::size_t end) const
{
    // The characters before `end`, laid out, and the first of them from which
    // the rest up to `end` fits.
    const int width = std::max(LineRect().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth), 1);
    const std::size_t wanted = CharactersToFill(width);
    // Walks back from `end` just as far as the width can need, so finding the start near the end
    // of a huge text does not begin at its front.
    std::size_t from = end;
    for (std::size_t n = 0; n < wanted && from > 0; ++n)
        from = text_.PreviousBoundary(from);
    std::vector<std::size_t> byteOfUnit;
    const QString slice = ToQString(text_, from, end, &byteOfUnit);
    QTextLayout layout;
    LayOut(layout, slice, font(), -1, QString());
    const QTextLine line = layout.lineAt(0);
    // Each candidate start is tested by what remains from it to the end. With 130 pixels in all
    // and a width of 100, the result is the first character that begins at 30 or later.
    const qreal total = line.cursorToX(static_cast<int>(slice.size()));
    for (std::size_t unit = 0; unit + 1 < byteOfUnit.size(); ++unit) {
        if (unit > 0 && byteOfUnit[unit] == byteOfUnit[unit - 1])
            continue;  // the second half of a surrogate pair
        if (total - line.cursorToX(static_cast<int>(unit)) <= width)
            return byteOfUnit[unit];
    }
    // Reached when `end` is 0 or when not even the last character fits; the view then begins at
    // `end`, with the caret at its left.
    return end;
}

void TEdit::ScrollToCaret()
{
    // Needs a caret that is valid in the current text and a cache that is not stale, so callers
    // reset view_ before calling it. It changes viewStart_, and CurrentView then rebuilds by
    // itself.
    const std::size_t before = viewStart_;
    const int width = LineRect().width() - style()->pixelMetric(QStyle::PM_TextCursorWidth);
    // A caret left of the view becomes its first position. Otherwise the view is kept unless the
    // caret lies beyond the laid-out text or its x passes the width, so small moves within the
    // field do not scroll.
    if (caret_ < viewStart_) {
        viewStart_ = caret_;
    } else {
        const View& view = CurrentView();
        if (caret_ > view.To || view.X(view.UnitOf(caret_)) > width)
            viewStart_ = StartShowingUpTo(caret_);
    }
    // After erasing at the end of a scrolled text, the rest may be narrower than the field. The
    // start then moves left to fill it; taking the smaller value ensures that this step does not
    // move it right.
    if (viewStart_ > 0) {
        // No blank space after the end while text before the view is hidden.
        const View& view = CurrentView();
        if (view.To == text_.Size() && view.Width() < width)
            viewStart_ = std::min(viewStart_, StartShowingUpTo(text_.Size()));
    }
    if (viewStart_ != before)
        update();
}

void TEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOptionFrame panel = PanelOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect line = LineRect();
    // A character cut by the edge of the field would otherwise be painted over the frame.
    painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));

    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    painter.setPen(palette().color(group, QPalette::Text));
    const View& view = CurrentView();

    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        // The selection is cut to the laid-out part, since UnitOf is valid just there. A selection
        // wholly outside the view leaves an empty range and is not painted.
        const std::size_t from = std::max(std::min(caret_, anchor_), view.From);
        const std::size_t to = std::min(std::max(caret_, anchor_), view.To);
        if (from < to) {
            QTextLayout::FormatRange range;
            range.start = view.UnitOf(from);
            range.length = view.UnitOf(to) - range.start;
            // The caret is one end of the selection and the composition sits at the caret, so the
            // selected text lies wholly before or wholly after it. If it lies after, it begins
            // further right by the length of the composition.
            if (view.PreeditAt >= 0 && range.start >= view.PreeditAt)
                range.start += static_cast<int>(preedit_.size());
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            selections.append(range);
        }
    }
    view.Layout.draw(&painter, line.topLeft(), selections, QRectF(line));

    // In the off phase of the blink, or with the caret scrolled out of view, no caret is drawn.
    if (hasFocus() && caretShown_ && isEnabled() && caret_ >= view.From && caret_ <= view.To) {
        int unit = view.UnitOf(caret_);
        // During a composition the text caret stands at its start, so the input method's own
        // cursor offset is added to it.
        if (view.PreeditAt >= 0)
            unit += preeditCursor_;
        view.Layout.drawCursor(&painter, line.topLeft(), unit, style()->pixelMetric(QStyle::PM_TextCursorWidth));
    }
}

QRect TEdit::CharacterRect(std::size_t at) const
{
    const View& view = CurrentView();
    if (at < view.From || at >= view.To)
        return {};
    const QRect line = LineRect();
    // The width is the distance between the edges of this character and the next. It is at least
    // one pixel, so a zero-width character still has a rectangle that can be shown.
    const int x0 = static_cast<int>(view.X(view.UnitOf(at)));
    const int x1 = static_cast<int>(view.X(view.UnitOf(text_.NextBoundary(at))));
    return {mapToGlobal(QPoint(line.x() + x0, line.y())), QSize(std::max(x1 - x0, 1), line.height())};
}

std::size_t TEdit::PositionAt(QPoint point) const
{
    // The field has one line, so the height of the point does not matter.
    return HitTest(point.x());
}

void TEdit::RestartBlink()
{
    // Starts the cycle over with the caret visible, so it stays in sight while it is being moved
    // or text is typed. The old timer is ended first, or two would toggle the caret at once.
    if (blinkTimer_ != 0)
        killTimer(blinkTimer_);
    blinkTimer_ = 0;
    caretShown_ = true;
    // The flash time covers a whole cycle, on and off, so 1000 ms toggle the caret every 500 ms.
    // With a flash time of zero or less, or without the focus, no timer runs and the caret stays
    // steady.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_ = startTimer(flash / 2);
}

void TEdit::timerEvent(QTimerEvent* event)
{
    // One handler serves both timers, told apart by their identifiers; 0 in either field means
    // that it is not running.
    if (event->timerId() == blinkTimer_) {
        caretShown_ = !caretShown_;
        update();
    } else if (event->timerId() == dragTimer_) {
        DragStep();
    } else {
        QWidget::timerEvent(event);
    }
}

void TEdit::DragStep()
{
    // Moves the caret by one character per call while the anchor stays, and MoveCaret scrolls the
    // view along. At one tick in 50 ms that is about 20 characters a second.
    const QRect line = LineRect();
    if (dragX_ < line.left())
        MoveCaret(text_.PreviousBoundary(caret_), true);
    else if (dragX_ > line.right())
        MoveCaret(text_.NextBoundary(caret_), true);
}

// ---- events ----------------------------------------------------------------

QSize TEdit::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The preferred width is that of 17 letters "x" and the height is at least 14 before 2 pixels
    // are added: a 10-pixel font gives 16, a 16-pixel font 18. The style then adds its frame.
    const int h = std::max(metrics.height(), 14) + 2;
    const int w = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize TEdit::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The smallest useful field shows one character, the widest of the font, with no lower bound
    // on the height.
    const int h = metrics.height() + 2;
    const int w = metrics.maxWidth() + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

namespace {

// What the edit does for each standard key it knows, in the order they are
// tried.
enum class KeyAction {
    SelectAll, Undo, Copy, Cut, Paste,
    NextChar, PreviousChar, SelectNextChar, SelectPreviousChar,
    Start, End, SelectToStart, SelectToEnd,
    NextWord, PreviousWord, SelectNextWord, SelectPreviousWord,
    EraseWordBefore, EraseWordAfter, EraseNext,
};

// One row of the table: several standard keys may lead to the same action, which HandleKey then
// carries out.
struct KeyBinding {
    QKeySequence::StandardKey Key;
    KeyAction Action;
};

constexpr KeyBinding kKeyBindings[] = {
    {QKeySequence::SelectAll, KeyAction::SelectAll},
    {QKeySequence::Undo, KeyAction::Undo},
    {QKeySequence::Copy, KeyAction::Copy},
    {QKeySequence::Cut, KeyAction::Cut},
    {QKeySequence::Paste, KeyAction::Paste},
    {QKeySequence::MoveToNextChar, KeyAction::NextChar},
    {QKeySequence::MoveToPreviousChar, KeyAction::PreviousChar},
    {QKeySequence::SelectNextChar, KeyAction::SelectNextChar},
    {QKeySequence::SelectPreviousChar, KeyAction::SelectPreviousChar},
    // One line: its start and end are the text's.
    {QKeySequence::MoveToStartOfLine, KeyAction::Start},
    {QKeySequence::MoveToStartOfBlock, KeyAction::Start},
    {QKeySequence::MoveToStartOfDocument, KeyAction::Start},
    {QKeySequence::MoveToEndOfLine, KeyAction::End},
    {QKeySequence::MoveToEndOfBlock, KeyAction::End},
    {QKeySequence::MoveToEndOfDocument, KeyAction::End},
    {QKeySequence::SelectStartOfLine, KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfBlock, KeyAction::SelectToStart},
    {QKeySequence::SelectStartOfDocument, KeyAction::SelectToStart},
    {QKeySequence::SelectEndOfLine, KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfBlock, KeyAction::SelectToEnd},
    {QKeySequence::SelectEndOfDocument, KeyAction::SelectToEnd},
    {QKeySequence::MoveToNextWord, KeyAction::NextWord},
    {QKeySequence::MoveToPreviousWord, KeyAction::PreviousWord},
    {QKeySequence::SelectNextWord, KeyAction::SelectNextWord},
    {QKeySequence::SelectPreviousWord, KeyAction::SelectPreviousWord},
    {QKeySequence::DeleteStartOfWord, KeyAction::EraseWordBefore},
    {QKeySequence::DeleteEndOfWord, KeyAction::EraseWordAfter},
    {QKeySequence::Delete, KeyAction::EraseNext},
};

const KeyBinding* BindingOf(QKeyEvent* event)
{
    // QKeyEvent::matches knows the key combinations of the platform, so none are spelled out here.
    // The first matching row wins, and the pointer stays valid because the table is static.
    for (const KeyBinding& binding : kKeyBindings)
        if (event->matches(binding.Key))
            return &binding;
    return nullptr;
}

constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::MetaModifier;

bool IsBackspace(const QKeyEvent* event)
{
    // Shift does not matter here, so Shift+Backspace erases one character as well. With Control,
    // Alt or Meta it is not a plain Backspace and falls to the bindings, such as erasing a word.
    return event->key() == Qt::Key_Backspace && (event->modifiers() & (kCommandModifiers | Qt::AltModifier)) == 0;
}

// A key that types its text: printable, with no command modifier.
bool IsTyping(const QKeyEvent* event)
{
    // Enter, Escape and Backspace carry control characters as their text, which are not printable,
    // so they are not typed in. Alt does not exclude a key here.
    const QString typed = event->text();
    return !typed.isEmpty() && typed.at(0).isPrint() && (event->modifiers() & kCommandModifiers) == 0;
}

bool IsHandledKey(QKeyEvent* event)
{
    // Must agree with what HandleKey accepts: a key claimed here but not handled there would be
    // kept from shortcuts and then do nothing.
    return BindingOf(event) != nullptr || IsBackspace(event) || IsTyping(event);
}

} // namespace

bool TEdit::HandleKey(QKeyEvent* event)
{
    const EditText& t = text_;
    // Bindings are tried before typing. A bound key counts as handled even when it has no effect,
    // such as Copy with nothing selected, so it is not passed on to the parent.
    if (const KeyBinding* binding = BindingOf(event)) {
        // With a selection, Left and Right go to its edge and end it.
        const std::size_t selFrom = std::min(caret_, anchor_);
        const std::size_t selTo = std::max(caret_, anchor_);
        switch (binding->Action) {
        case KeyAction::SelectAll: selectAll(); break;
        case KeyAction::Undo: undo(); break;
        case KeyAction::Copy: copy(); break;
        case KeyAction::Cut: cut(); break;
        case KeyAction::Paste: paste(); break;
        case KeyAction::NextChar: MoveCaret(hasSelectedText() ? selTo : t.NextBoundary(caret_), false); break;
        case KeyAction::PreviousChar: MoveCaret(hasSelectedText() ? selFrom : t.PreviousBoundary(caret_), false); break;
        case KeyAction::SelectNextChar: MoveCaret(t.NextBoundary(caret_), true); break;
        case KeyAction::SelectPreviousChar: MoveCaret(t.PreviousBoundary(caret_), true); break;
        case KeyAction::Start: MoveCaret(0, false); break;
        case KeyAction::End: MoveCaret(t.Size(), false); break;
        case KeyAction::SelectToStart: MoveCaret(0, true); break;
        case KeyAction::SelectToEnd: MoveCaret(t.Size(), true); break;
        case KeyAction::NextWord: MoveCaret(t.NextWordStart(caret_), false); break;
        case KeyAction::PreviousWord: MoveCaret(t.PreviousWordStart(caret_), false); break;
        case KeyAction::SelectNextWord: MoveCaret(t.NextWordStart(caret_), true); break;
        case KeyAction::SelectPreviousWord: MoveCaret(t.PreviousWordStart(caret_), true); break;
        case KeyAction::EraseWordBefore: EraseTo(t.PreviousWordStart(caret_)); break;
        case KeyAction::EraseWordAfter: EraseTo(t.NextWordStart(caret_)); break;
        case KeyAction::EraseNext: EraseTo(t.NextBoundary(caret_)); break;
        }
        return true;
    }
    if (IsBackspace(event)) {
        EraseTo(t.PreviousBoundary(caret_));
        return true;
    }
    if (!IsTyping(event))
        return false;
    const QByteArray bytes = event->text().toUtf8();
    // Typed text replaces the selection if there is one. The Typing kind lets successive keys
    // share one undo step.
    ReplaceSelection(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), EditKind::Typing);
    return true;
}

bool TEdit::event(QEvent* event)
{
    // Keys the edit handles itself are not taken by shortcuts elsewhere.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // activating a shortcut bound to it. The work itself is done later, in keyPressEvent.
        if (IsHandledKey(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event)) {
        event->accept();
        return;
    }
    // Enter, Escape and everything else the edit has no use for go on to the
    // window, which does nothing with them either.
    event->ignore();
}

void TEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // A replacement relative to the caret first (input methods that correct
    // what was typed), then the committed text, then the composition in
    // progress, which is shown at the caret but not part of the text yet.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // The start counts characters back from the caret, the length counts forward from there.
        // With the caret after "teh", a start of -2 and a length of 2 select "eh", which the
        // committed text then replaces.
        std::size_t from = caret_;
        for (int i = event->replacementStart(); i < 0 && from > 0; ++i)
            from = text_.PreviousBoundary(from);
        std::size_t to = from;
        for (int i = 0; i < event->replacementLength() && to < text_.Size(); ++i)
            to = text_.NextBoundary(to);
        SetSelectionBytes(from, to);
    }
    const QByteArray commit = event->commitString().toUtf8();
    // A replacement with no committed text still has to run, because it erases the range just
    // selected.
    if (!commit.isEmpty() || event->replacementLength() > 0)
        ReplaceSelection(std::string_view(commit.constData(), static_cast<std::size_t>(commit.size())), EditKind::Typing);
    // The new composition takes the place of the old one, and an empty string ends it. Its cursor
    // is at its end unless the input method names another place.
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = attribute.start;
    // The composition is part of the cached layout, so the view must be rebuilt even when the text
    // has not changed.
    view_.reset();
    ScrollToCaret();
    update();
    event->accept();
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The context around the caret, never the whole text.
    const std::size_t from = text_.BoundaryAtOrBefore(caret_ > kContextBytes / 2 ? caret_ - kContextBytes / 2 : 0);
    const std::size_t to = text_.BoundaryAtOrBefore(std::min(text_.Size(), caret_ + kContextBytes / 2));
    // Positions are counted from the start of the window, to match the surrounding text that is
    // handed out. With the caret at byte 2000 of a long one-byte text the window begins at 1488
    // and the caret is at 512. An anchor outside the window is reported at its nearer edge.
    const auto unitsFrom = [&](std::size_t at) {
        return static_cast<int>(ToQString(text_, from, std::clamp(at, from, to)).size());
    };
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle: {
        const QRect line = LineRect();
        // A caret left of the view is reported as -1 and is put at the left edge here.
        return QRect(line.x() + std::max(XOf(caret_), 0), line.y(), 1, line.height());
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return unitsFrom(caret_);
    case Qt::ImAnchorPosition:
        return unitsFrom(anchor_);
    case Qt::ImSurroundingText:
        return ToQString(text_, from, to);
    case Qt::ImCurrentSelection:
        // A selection longer than 1024 bytes is answered with an empty string, so that a huge one
        // is not converted at each query.
        return Distance(caret_, anchor_) <= kContextBytes ? selectedText() : QString();
    case Qt::ImTextBeforeCursor:
        return ToQString(text_, from, caret_);
    case Qt::ImTextAfterCursor:
        return ToQString(text_, caret_, std::max(caret_, to));
    case Qt::ImMaximumTextLength:
        // An invalid value tells the input method that there is no limit.
        return QVariant();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TEdit::mousePressEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    if (event->button() == Qt::LeftButton) {
        // A plain click puts both ends at the pointer; with Shift the anchor stays and the
        // selection runs up to it. The x is kept because the drag timer has no mouse event to read
        // it from.
        MoveCaret(HitTest(x), (event->modifiers() & Qt::ShiftModifier) != 0);
        dragging_ = true;
        dragX_ = x;
        event->accept();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // The caret is placed first, which ends any selection, so the text goes in where the click
        // landed and replaces nothing. What was offered as the mouse selection is a part of its
        // own and outlasts this.
        MoveCaret(HitTest(x), false);
        PasteFrom(QClipboard::Selection);
        event->accept();
    } else {
        QWidget::mousePressEvent(event);
    }
}

void TEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || (event->buttons() & Qt::LeftButton) == 0)
        return;
    dragX_ = static_cast<int>(event->position().x());
    const QRect line = LineRect();
    // Outside the line the caret moves by steps. The timer keeps them going while the mouse rests,
    // and each mouse move adds a step of its own, so moving the mouse scrolls faster.
    if (dragX_ < line.left() || dragX_ > line.right()) {
        if (dragTimer_ == 0)
            dragTimer_ = startTimer(kDragScrollMs);
        DragStep();
    } else {
        // Back inside the line the caret follows the pointer directly, and a timer left running
        // would go on moving it.
        if (dragTimer_ != 0)
            killTimer(dragTimer_);
        dragTimer_ = 0;
        MoveCaret(HitTest(dragX_), true);
    }
}

void TEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The drag ends here, and the timer with it. Just the finished selection is offered to other
    // programs, not each stage of the drag.
    dragging_ = false;
    if (dragTimer_ != 0)
        killTimer(dragTimer_);
    dragTimer_ = 0;
    if (hasSelectedText())
        CopyTo(QClipboard::Selection);
}

void TEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    std::size_t from = 0;
    std::size_t to = 0;
    // Selects the word around the position under the pointer, with the caret at its end, and
    // offers it as the mouse selection just as a finished drag does.
    text_.WordAround(HitTest(static_cast<int>(event->position().x())), from, to);
    SetSelectionBytes(from, to);
    if (hasSelectedText())
        CopyTo(QClipboard::Selection);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    // Entering from the keyboard selects the whole text; a click places the
    // caret where it lands.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        selectAll();
    // The timer runs only with the focus, so blinking has to be started now even if the caret did
    // not move.
    RestartBlink();
    update();
    QWidget::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    // Leaving for another control ends the selection; the window losing the
    // focus to another window, or a menu popping up, keeps it.
    const Qt::FocusReason reason = event->reason();
    // A popup keeps the selection because the context menu is one, and its Cut and Copy act on
    // that selection. An open modal dialog, or the edit being disabled, keeps it too.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isEnabled() &&
        QApplication::activeModalWidget() == nullptr)
        deselect();
    // Without the focus the caret is not drawn, so its timer would just cause repaints. Gaining
    // the focus starts it again.
    if (blinkTimer_ != 0)
        killTimer(blinkTimer_);
    blinkTimer_ = 0;
    update();
    QWidget::focusOutEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const auto add = [&](const QString& caption, QKeySequence::StandardKey key, bool enabled, auto handler) {
        QAction* action = menu.addAction(caption);
        // The shortcut is there to show the key beside the caption; an entry with no standard key
        // shows none.
        if (key != QKeySequence::UnknownKey)
            action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    const bool selection = hasSelectedText();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const X11Selection* x11 = X11Selection::Instance();
    // Looks at the same sources as PasteFrom, in the same order, so that the entry is enabled when
    // there is something for it to paste.
    bool canPaste = x11 != nullptr && x11->Offered(QClipboard::Clipboard).has_value();
    if (!canPaste) {
        const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
        canPaste = mime != nullptr && (mime->hasText() || mime->hasFormat(QStringLiteral("text/plain;charset=utf-8")));
    }
    add(QString::fromUtf8("&Отменить"), QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    menu.addSeparator();
    add(QString::fromUtf8("Вы&резать"), QKeySequence::Cut, selection, [this] { cut(); });
    add(QString::fromUtf8("&Копировать"), QKeySequence::Copy, selection, [this] { copy(); });
    add(QString::fromUtf8("Вст&авить"), QKeySequence::Paste, canPaste, [this] { paste(); });
    add(QString::fromUtf8("&Удалить"), QKeySequence::UnknownKey, selection, [this] { del(); });
    menu.addSeparator();
    // Offered when there is text and not all of it is selected, which is so when the caret and the
    // anchor are less than the whole size apart.
    add(QString::fromUtf8("Выделить &все"), QKeySequence::SelectAll,
        !text_.Empty() && Distance(caret_, anchor_) != text_.Size(), [this] { selectAll(); });
    // Runs its own event loop and returns when the menu closes, so the menu can live on the stack
    // and the chosen action has run by then.
    menu.exec(event->globalPos());
}

void TEdit::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // A new font or style changes the widths of characters or the room for the line, which the
        // cached view does not notice by itself.
        view_.reset();
        ScrollToCaret();
        break;
    case QEvent::EnabledChange:
        // A disabled edit draws no caret, so its blinking stops too.
        if (!isEnabled() && blinkTimer_ != 0) {
            killTimer(blinkTimer_);
            blinkTimer_ = 0;
        }
        break;
    default:
        break;
    }
    update();
    QWidget::changeEvent(event);
}

void TEdit::resizeEvent(QResizeEvent* event)
{
    // The number of characters laid out depends on the width, so the view is rebuilt, and the
    // caret is then brought back into sight if the field became too narrow to show it.
    view_.reset();
    ScrollToCaret();
    QWidget::resizeEvent(event);
}
