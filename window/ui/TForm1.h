// The bench's single window. Its controls, menus, actions, captions, places
// and tab order are the form TForm1.ui, whose names are direct members here;
// what the form cannot say is completed in code (ui/FormCompletion.cpp). One
// action per command serves its menu item and its toolbar button alike, and
// runs the command on the object that owns it: the printer session (port,
// receipts, device commands) or the status-byte test.
#pragma once

#include "session/DeviceCommands.h"
#include "session/PrinterSession.h"
#include "session/SessionWindow.h"
#include "session/TestReceipts.h"
#include "statustest/StatusByteTest.h"
#include "ui/PortFields.h"
#include "ui_TForm1.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QTimer;
class StatusTestControls;

class TForm1 : public QMainWindow, public Ui::TForm1, private SessionWindow {
    Q_OBJECT

  public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    PrinterSession &session() { return session_; }
    StatusByteTest &statusTest() { return *statusTest_; }

    // ---- Status bar: panel 0 (error number, 150 px), panel 1 (error text, the rest) ----
    // Empties panel 1, then panel 0.
    void clearPanels();
    // numberText ("Numer błędu: <number>") in panel 0 and text in panel 1.
    void showErrorStatus(const QString &numberText, const QString &text) override;
    // One panel's text by its number (0 or 1).
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    // ---- Creation, clearing and program end (ui/WindowLife.cpp) ----
    void FormCreate(QObject *Sender);
    void CzyscPola();
    void KoniecClick(QObject *Sender);

    // ---- Command handlers (ui/Handlers.cpp); Sender is the action, unused ----
    // The other commands' actions run their owners' commands directly
    // (ui/Commands.cpp).
    void InicjujPortClick(QObject *Sender);
    void ZamknijPortClick(QObject *Sender);
    void StopClick(QObject *Sender);
    void Timer1Timer(QObject *Sender);

    // ---- What a form cannot hold: a separator's name and a timer ----
    QAction *N2 = nullptr; // the separator above "Przerwij test bajtu"
    QTimer *Timer1 = nullptr;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    // The form is set up once, by the constructor, and has no translations.
    using Ui::TForm1::retranslateUi;
    using Ui::TForm1::setupUi;

    void completeForm();    // ui/FormCompletion.cpp
    void connectCommands(); // ui/Commands.cpp

    // SessionWindow
    void clearFields() override;
    void showInformation(const QString &text) override;

    PrinterSession session_{*this};
    TestReceipts receipts_{session_};
    DeviceCommands deviceCommands_{session_};
    // Made once the controls they drive exist.
    std::unique_ptr<StatusTestControls> statusTestControls_;
    std::unique_ptr<StatusByteTest> statusTest_;
    std::optional<PortFields> portFields_;

    QLabel *panelLabel(int number) const { return number == 0 ? panel0 : panel1; }

    bool shownOnce_ = false;
};
