// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A window built from a stored layout. Its client area scrolls its controls
// automatically: a scroll bar shows in each direction the controls do not fit
// in. Controls stay at their place and size when the window is resized.

#include "forms/Button.h"
#include "forms/Label.h"
#include "forms/Layout.h"
#include "lineedit/Edit.h"
#include "runtime/Object.h"

#include <QAbstractScrollArea>

#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace forms {

// A published field of a form class: the layout's control of that name is
// stored into it when the form is built.
template <class Form>
struct PublishedField {
    const char* Name;
    std::variant<TLabel * Form::*, TEdit * Form::*, TButton * Form::*> Member;
};

// A published event handler of a form class, found by the name a layout
// gives for an event.
template <class Form>
struct PublishedMethod {
    const char* Name;
    void (Form::*Method)(TObject* Sender);
};

} // namespace forms

class TForm : public QAbstractScrollArea, public TObject {
    Q_OBJECT

public:
    TForm();
    Q_DISABLE_COPY(TForm)
    ~TForm() override;

    // The widget the controls live on; it moves when the window scrolls.
    QWidget* ClientArea() const noexcept { return client_; }

    // Line and page steps of both scroll bars.
    static constexpr int kScrollLine = 8;
    static constexpr int kScrollPage = 80;

    // The resolution the window takes as the screen's and scales its layout
    // for: the screen's logical dots per inch.
    static int ScreenPixelsPerInch();

    // Raised when the window is asked to close (its close box, Alt+F4, the
    // window manager) while no modal box is up. With a handler the window
    // stays as it is and the handler decides what follows; without one it
    // closes. The application installs one on its main window.
    TNotifyEvent OnClose;

protected:
    // Builds the window from `layout`: creates each control on the client
    // area, stores it into the published field of its name, binds the named
    // handlers, and applies the window's properties, the scaling for the
    // screen's resolution and the tab order. Throws Exception when a control
    // or handler named by the layout is not published by `form`.
    template <class Form>
    void ReadLayout(const forms::StoredForm& layout, Form& form, std::span<const forms::PublishedField<Form>> fields,
                    std::span<const forms::PublishedMethod<Form>> methods);

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Created {
        const forms::StoredControl* Stored;
        QWidget* Widget;
    };

    QWidget* CreateControl(const forms::StoredControl& stored);
    [[noreturn]] static void LayoutMismatch(const char* what, const char* name);
    void ApplyLayout(const forms::StoredForm& layout);
    void ApplyColors();
    void ApplyTabOrder();
    void UpdateScrollBars();
    void ScrollIntoView(QWidget* control);

    QWidget* client_;
    std::vector<Created> created_;
    // The controls that take the focus, by their stored tab order.
    std::vector<QWidget*> tabOrder_;
    bool shown_ = false;
    // The layout's system colours, mapped again when the desktop's change.
    forms::TColor color_ = forms::TColor::clBtnFace;
    forms::TColor fontColor_ = forms::TColor::clWindowText;
};

template <class Form>
void TForm::ReadLayout(const forms::StoredForm& layout, Form& form, std::span<const forms::PublishedField<Form>> fields,
                       std::span<const forms::PublishedMethod<Form>> methods)
{
    for (const forms::StoredControl& stored : layout.Controls) {
        QWidget* widget = CreateControl(stored);
        const forms::PublishedField<Form>* field = nullptr;
        for (const auto& f : fields)
            if (std::string_view(f.Name) == stored.Name)
                field = &f;
        if (field == nullptr)
            LayoutMismatch("field", stored.Name);
        const bool stored_ok = std::visit(
            [&](auto member) {
                using Pointer = std::remove_reference_t<decltype(form.*member)>;
                auto* control = qobject_cast<Pointer>(widget);
                if (control == nullptr)
                    return false;
                form.*member = control;
                return true;
            },
            field->Member);
        if (!stored_ok)
            LayoutMismatch("field of the control's class", stored.Name);

        if (stored.OnClick != nullptr) {
            auto* button = qobject_cast<TButton*>(widget);
            const forms::PublishedMethod<Form>* method = nullptr;
            for (const auto& m : methods)
                if (std::string_view(m.Name) == stored.OnClick)
                    method = &m;
            if (button == nullptr || method == nullptr)
                LayoutMismatch("handler", stored.OnClick);
            button->OnClick = [&form, handler = method->Method](TObject* sender) { (form.*handler)(sender); };
        }
    }
    ApplyLayout(layout);
}
