// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The window program's main block with a main window whose creation fails as
// if memory ran out once its controls exist. Every error box is answered with
// OK, as a person would, so that the program can end by itself.

#include "forms/Application.h"
#include "window/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

class TFailingForm1 final : public TForm1 {
    Q_OBJECT

public:
    TFailingForm1() { throw EOutOfMemory(); }
};

TFailingForm1* FailingForm1 = nullptr;

} // namespace

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    QTimer okPresser;
    QObject::connect(&okPresser, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
    });
    okPresser.start(50);
    return application.Execute([] {
        Application->Initialize();
        Application->CreateForm(FailingForm1);
        Application->Run();
    });
}

#include "FailingStart.moc"
