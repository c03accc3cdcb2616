// The bench's single window: every control, the menu, the toolbar, the status
// bar and the timer, under the names the rest of the program uses. One action
// per command serves its menu item and its toolbar button alike; its handler
// is a short slot here that hands the command to the object that owns it: the
// printer session (port, receipts, device commands) or the status-byte test.
#pragma once

#include "session/DeviceCommands.h"
#include "session/PrinterSession.h"
#include "session/SessionWindow.h"
#include "session/TestReceipts.h"
#include "statustest/StatusByteTest.h"
#include "ui/PortFields.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class StatusTestControls;

class TForm1 : public QMainWindow, private SessionWindow {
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
    void InicjujPortClick(QObject *Sender);
    void ZamknijPortClick(QObject *Sender);
    void Paragon1Click(QObject *Sender);
    void SBKorektaClick(QObject *Sender);
    void SBStawkiClick(QObject *Sender);
    void SBStawkiVatClick(QObject *Sender);
    void SBOdczytajStawkiClick(QObject *Sender);
    void SBRaportClick(QObject *Sender);
    void SBWyswietlaczClick(QObject *Sender);
    void StartBajtClick(QObject *Sender);
    void StopClick(QObject *Sender);
    void Timer1Timer(QObject *Sender);

    // ---- Controls ----
    QToolBar *ToolBar1 = nullptr;
    QToolButton *SBInicjujPort = nullptr;
    QToolButton *SBZamknijPort = nullptr;
    QToolButton *SBParagon3 = nullptr;
    QToolButton *SBKorekta = nullptr;
    QToolButton *SBStawki = nullptr;
    QToolButton *SBStawkiVat = nullptr;
    QToolButton *SBRaport = nullptr;
    QToolButton *SBWyswietlacz = nullptr;
    QToolButton *SBOdczytajStawki = nullptr;

    QGroupBox *GBParametry = nullptr;
    QGroupBox *GBDaneSt = nullptr;
    QGroupBox *GBTest = nullptr;
    QGroupBox *GBBledy = nullptr;

    QComboBox *CBPort = nullptr;
    QComboBox *CBPredkosc = nullptr;
    QLineEdit *ETime = nullptr;

    QLineEdit *EditStatus = nullptr;
    QLineEdit *EditStZmiana = nullptr;
    QLineEdit *EditLicznik = nullptr;
    QLineEdit *EditStatusOK = nullptr;
    QLineEdit *EditStatusBe = nullptr;
    QLineEdit *EditTNad = nullptr;
    QLineEdit *EditTOdb = nullptr;
    QLineEdit *EditZlaOdp = nullptr;
    QLineEdit *EditNak = nullptr;
    QLineEdit *EditBledy = nullptr;
    QLineEdit *EditCzas = nullptr;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr;
    QLabel *Label13 = nullptr, *LabelCzas = nullptr;

    QStatusBar *StatusBar1 = nullptr;

    // The menu bar and its items. The items are the commands' actions, which
    // the toolbar buttons share; OdczytajStawki has a toolbar button only.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *Obsugaportu1 = nullptr;
    QMenu *Testy = nullptr;
    QAction *InicjujPort = nullptr;
    QAction *ZamknijPort = nullptr;
    QAction *StartBajt = nullptr;
    QAction *Paragon1 = nullptr;
    QAction *Paragonzkorekt1 = nullptr;
    QAction *Stawki = nullptr;
    QAction *Wprowadstawki1 = nullptr;
    QAction *Raportdobowy1 = nullptr;
    QAction *Wyswietlacz = nullptr;
    QAction *OdczytajStawki = nullptr;
    QAction *N2 = nullptr;
    QAction *Stop = nullptr;
    QAction *Koniec = nullptr;

    QTimer *Timer1 = nullptr;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    // Construction, one part of the window each.
    void buildCommands();          // ui/Commands.cpp
    void buildClientArea();        // ui/TForm1.cpp
    void buildParameterControls(); // ui/FormControls.cpp
    void buildStatusFields();      // ui/FormControls.cpp
    void buildTabOrder();          // ui/FormControls.cpp
    void buildToolbar();           // ui/Toolbar.cpp
    void buildMenu();              // ui/MainMenu.cpp
    void buildStatusBar();         // ui/StatusPanels.cpp
    void connectCommands();        // ui/Commands.cpp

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

    QWidget *client_ = nullptr;
    QLabel *panels_[2] = {nullptr, nullptr};
    bool shownOnce_ = false;
};
