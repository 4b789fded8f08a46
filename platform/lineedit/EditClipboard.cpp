// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's side of the clipboard and of the primary selection: copies
// share the text's buffers and become bytes only when someone asks; a paste
// of another program's text asks for it and goes on (SelectionReader), the
// text inserted once it has come whole.
//
// One paste is on its way at a time, in the whole program, and the
// person's or a program's next step wins over it: the late text is dropped
// when another paste starts, when any field's text changes (typing, an
// edit from assistive technology, a search writing its answer), or at the
// next key press, click or input-method text anywhere in the program. A
// text that came after the person moved on would land where they no longer
// look, or change a bound after a search read it. Meanwhile the busy cursor
// is over the field. A paste that brings no text says nothing, as a stock
// line edit's does: it inserts nothing (and replaces a selection with
// nothing, as an empty clipboard does).

#include "lineedit/Edit.h"

#include "lineedit/EditMimeData.h"
#include "lineedit/EditQString.h"
#include "selection/MimeTypes.h"
#include "selection/SelectionService.h"
#include "runtime/Boundary.h"
#include "runtime/MemoryHeadroom.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

// The one paste on its way: the field it goes to and the read it waits
// for. Dropped (Drop) at the person's next input anywhere in the program.
class PendingPaste final : public QObject {
public:
    PendingPaste(TEdit& edit, std::uint64_t id) : edit_(&edit), id_(id)
    {
        QCoreApplication::instance()->installEventFilter(this);
        edit.setCursor(Qt::BusyCursor);
    }
    Q_DISABLE_COPY_MOVE(PendingPaste)
    ~PendingPaste() override = default;

    TEdit* Edit() const { return edit_.data(); }
    std::uint64_t Id() const noexcept { return id_; }

    // Ends the wait: the cursor back, and the object gone once Qt is out
    // of its calls. `cancel` ends the read too.
    void End(bool cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            End(true);
            break;
        case QEvent::InputMethod: {
            // Only text: an input method sends empty events of its own (as
            // the focus comes and goes).
            const auto* input = static_cast<const QInputMethodEvent*>(event);
            if (!input->commitString().isEmpty() || !input->preeditString().isEmpty())
                End(true);
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<TEdit> edit_;
    std::uint64_t id_;
};

PendingPaste* pending = nullptr;

void PendingPaste::End(bool cancel)
{
    if (pending == this)
        pending = nullptr;
    QCoreApplication::instance()->removeEventFilter(this);
    if (cancel)
        if (selection::SelectionReader* reader = selection::RunningReader())
            reader->Cancel(id_);
    if (edit_ != nullptr)
        edit_->setCursor(Qt::IBeamCursor);
    deleteLater();
}

// Bytes of a text to insert: one line, as a one-line field holds it. A text
// with line breaks keeps what comes before the first one.
std::string_view FirstLine(std::string_view bytes)
{
    const std::size_t end = bytes.find_first_of("\r\n");
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// What the program's own selection owner offers in `mode`, while it owns
// it; nothing where none runs.
std::optional<text::EditText> OwnOffer(QClipboard::Mode mode)
{
    const selection::SelectionOwner* owner = selection::RunningOwner();
    return owner != nullptr ? owner->Offered(mode) : std::nullopt;
}

// Offers `part` in `mode`, claimed at `time`. On X11 and Wayland the
// program answers other programs' requests itself; Qt's clipboard is used
// where that is not available. Only one of them offers any copy.
void Offer(QClipboard::Mode mode, const text::EditText& part, selection::ClaimTime time)
{
    selection::SelectionOwner* owner = selection::RunningOwner();
    if (owner != nullptr && owner->Offer(mode, part, time))
        return;
    QGuiApplication::clipboard()->setMimeData(new lineedit::EditMimeData(part), mode);
}

} // namespace

void TEdit::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    controller_.DeleteSelection();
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

void TEdit::CopyTo(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    Offer(mode, controller_.Text().Part(controller_.SelectionStart(), controller_.SelectionBytes()),
          selection::ClaimTime::LastInput);
}

void TEdit::CopyPart(const text::EditText& part) const
{
    if (QGuiApplication::clipboard() != nullptr)
        Offer(QClipboard::Clipboard, part, selection::ClaimTime::Now);
}

void TEdit::PasteFrom(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    controller_.EndRun();
    DropPaste();
    // What this program copied is taken over as it is, without a copy.
    if (const std::optional<text::EditText> offered = OwnOffer(mode)) {
        controller_.Insert(*offered);
        return;
    }
    // Another program's text is asked for, and comes later.
    if (selection::SelectionReader* reader = selection::RunningReader()) {
        const QPointer<TEdit> self(this);
        auto arrived = [self, mode](std::uint64_t id, std::optional<std::string> text) {
            if (pending == nullptr || pending->Id() != id || self == nullptr || pending->Edit() != self)
                return;
            pending->End(false);
            // Called from the event loop: a failure is shown from there.
            runtime::Guarded([&] {
                // On Wayland a compositor may serve only Qt's offer: asked
                // there, as before, when ours brought nothing.
                if (!text.has_value() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
                    self->PasteFromQt(mode);
                else
                    self->PasteArrived(text.has_value() ? *text : std::string_view());
            });
        };
        auto id = std::make_shared<std::uint64_t>(0);
        const std::uint64_t asked =
            reader->Read(mode, [arrived, id](std::optional<std::string> text) { arrived(*id, std::move(text)); });
        if (asked != 0) {
            *id = asked;
            pending = new PendingPaste(*this, asked);
            return;
        }
    }
    PasteFromQt(mode);
}

void TEdit::PasteFromQt(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    controller_.EndRun();
    // An empty clipboard brings nothing in, which still replaces a selection.
    const QMimeData* mime = clipboard->mimeData(mode);
    if (const auto* own = qobject_cast<const lineedit::EditMimeData*>(mime)) {
        controller_.Insert(own->Text());
        return;
    }
    QByteArray bytes;
    const QString utf8 = QString::fromLatin1(selection::kUtf8TextType);
    if (mime != nullptr && mime->hasFormat(utf8))
        bytes = mime->data(utf8);
    else if (mime != nullptr && mime->hasText())
        bytes = mime->text().toUtf8();
    const std::string_view line = FirstLine(lineedit::ViewOf(bytes));
    // The edit keeps a copy of what comes in.
    runtime::RequireMemory(line.size());
    if (!line.empty() || hasSelectedText())
        controller_.Insert(line);
}

void TEdit::PasteArrived(std::string_view text)
{
    const std::string_view line = FirstLine(text);
    runtime::RequireMemory(line.size());
    controller_.EndRun();
    if (!line.empty() || hasSelectedText())
        controller_.Insert(line);
}

void TEdit::DropPaste()
{
    if (pending != nullptr)
        pending->End(true);
}

bool TEdit::PasteWaits()
{
    return pending != nullptr;
}

bool TEdit::CanPaste() const
{
    if (OwnOffer(QClipboard::Clipboard).has_value())
        return true;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return mime != nullptr && (mime->hasText() || mime->hasFormat(QString::fromLatin1(selection::kUtf8TextType)));
}
