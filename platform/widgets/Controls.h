#pragma once
// The controls a form is built from: labels, edits and push buttons, each a
// thin Qt widget with the behaviour the stored layouts expect of it.

#include "Field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

// Base of every object an event handler can be told about as its Sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event handler: told which object raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A static text. It sizes itself to its caption in its font, stays on one
// line, is left-aligned, never takes the focus and paints its background in
// the window's colour.
class TLabel final : public QLabel, public TObject {
public:
    explicit TLabel(QWidget* parent);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Resizes the label to its caption in its current font; the top-left
    // corner stays where it is.
    void FitToText();
};

// A one-line text field. Its text is UTF-8 and has no length limit of its
// own; entering it from the keyboard selects the whole text, clicking into it
// does not; Enter does nothing.
class TEdit final : public QLineEdit, public TObject, public Field {
public:
    explicit TEdit(QWidget* parent);

    // Field: the whole text. Replacing it by an equal text changes nothing:
    // no change is signalled and the caret and selection stay.
    std::string Text() const override;
    void SetText(std::string text) override;

    // Sets the height from the font: the height of the text "0" plus 8.
    void FitHeightToFont();
};

// A push button. A mouse click, or Space or Enter while it has the focus,
// raises OnClick. It is drawn as the default button exactly while it has the
// focus. A failure leaving OnClick goes to the application's failure display.
class TButton final : public QPushButton, public TObject {
public:
    explicit TButton(QWidget* parent);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    TNotifyEvent OnClick;
};

// Height of the text "0" in `font`: the measure stored layouts are made for.
int TextHeightOf(const QFont& font);
