// The bench's single window: every control, the menu, the toolbar, the status
// bar and the timer, under the names the rest of the program uses. The command
// handlers are defined in the folder of the subsystem they belong to, as the
// groups below say; the window's own parts are built in ui/.
#pragma once

#include <QMainWindow>

#include <cstdint>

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

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    // The window registers itself as Parag::Form1 for its lifetime.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- Status bar: panel 0 (error number, 150 px), panel 1 (error text, the rest) ----
    // Empties panel 1, then panel 0.
    void clearPanels();
    // numberText ("Numer błędu: <number>") in panel 0 and text in panel 1.
    void showErrorStatus(const QString &numberText, const QString &text);
    // One panel's text by its number (0 or 1).
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    // ---- Creation, clearing and program end (ui/WindowLife.cpp) ----
    void FormCreate(QObject *Sender);
    void CzyscPola();
    void KoniecClick(QObject *Sender);

    // ---- Port control (link/PortControl.cpp) ----
    void InicjujPortClick(QObject *Sender);
    void ZamknijPortClick(QObject *Sender);

    // ---- Test receipts (sequences/) ----
    void Paragon1Click(QObject *Sender);
    void SBKorektaClick(QObject *Sender);
    void PozycjaSprzedazy();
    void KoniecParagonuWTrybieBlokowym();

    // ---- Device commands (sequences/) ----
    void SBStawkiClick(QObject *Sender);
    void SBStawkiVatClick(QObject *Sender);
    void SBOdczytajStawkiClick(QObject *Sender);
    void SBRaportClick(QObject *Sender);
    void SBWyswietlaczClick(QObject *Sender);

    // ---- Status-byte test (statustest/) ----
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
    QAction *N2 = nullptr;
    QAction *Stop = nullptr;
    QAction *Koniec = nullptr;

    QTimer *Timer1 = nullptr;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    // Construction, one part of the window each.
    void buildClientArea();        // ui/TForm1.cpp
    void buildParameterControls(); // ui/FormControls.cpp
    void buildStatusFields();      // ui/FormControls.cpp
    void buildTabOrder();          // ui/FormControls.cpp
    void buildToolbar();           // ui/Toolbar.cpp
    void buildMenu();              // ui/MainMenu.cpp
    void buildStatusBar();         // ui/StatusPanels.cpp
    void wireEvents();             // ui/WireEvents.cpp

    QWidget *client_ = nullptr;
    QLabel *panels_[2] = {nullptr, nullptr};
    bool shownOnce_ = false;
};
