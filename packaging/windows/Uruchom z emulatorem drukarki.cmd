@rem Stanowisko z emulatorem drukarki obok: printer-emulator.exe --bench
@rem uruchamia printer-panel.exe i parag.exe (Com2 na emulatorze) z tego
@rem folderu i kończy się razem z parag.exe. Okno konsoli zamyka się od razu.
@rem Drukarka odpowiada w tempie linii 9600 bodów; test obciążenia: na panelu
@rem "bez tempa", albo printer-emulator.exe --bench --pace off.
@start "" /b "%~dp0printer-emulator.exe" --bench
